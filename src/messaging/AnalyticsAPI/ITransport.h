// How a telemetry record leaves the process.
#pragma once

#include "messaging/AnalyticsAPI/TelemetryRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::Analytics::internal {

class ITransport {
public:
    virtual ~ITransport() = default;
    // Whether a record could be handed over now.
    virtual bool IsAvailable() = 0;
    // True when the record was delivered.
    virtual bool Send(const TelemetryRecord& record) = 0;
    virtual void Close() = 0;
    virtual std::wstring GetName() = 0;
    virtual std::int32_t GetVersion() = 0;
};

} // namespace Ostrel::Analytics::internal

namespace Ostrel::Analytics {

using TransportList = std::vector<std::shared_ptr<internal::ITransport>>;

} // namespace Ostrel::Analytics
