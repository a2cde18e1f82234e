// Renders a telemetry record as text.
#pragma once

#include "messaging/AnalyticsAPI/TelemetryRecord.h"

#include <memory>
#include <string>

namespace Ostrel::Analytics {

class IFormatter {
public:
    virtual ~IFormatter() = default;
    // Clears out and writes the record into it; false (out empty) for an empty record.
    virtual bool Format(const TelemetryRecord& record, std::wstring& out) = 0;
};

} // namespace Ostrel::Analytics
