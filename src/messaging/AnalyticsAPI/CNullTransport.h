// The fallback transport: always available, accepts every record and drops it.
#pragma once

#include "messaging/AnalyticsAPI/CBaseTransport.h"

namespace Ostrel::Analytics {

class CNullTransport : public internal::CBaseTransport {
public:
    CNullTransport() : CBaseTransport(L"NULL-Pattern", 1) {}

    bool IsAvailable() override { return true; }
    bool Send(const TelemetryRecord&) override { return true; }
    void Close() override {}
};

} // namespace Ostrel::Analytics
