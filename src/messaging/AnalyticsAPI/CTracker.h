// A tracker collects one telemetry record of a given type ("event", "screen") and sends it: the library's
// keys are stamped on the record at send time, then a fresh connector hands it to a transport.
#pragma once

#include "messaging/AnalyticsAPI/TelemetryRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrel::Analytics::internal {

class CTracker {
public:
    class _Impl;

    explicit CTracker(std::wstring recordType);
    virtual ~CTracker();
    CTracker(CTracker&&) noexcept;
    CTracker& operator=(CTracker&&) noexcept;

    // Stamps the library keys and sends the record through a fresh connector; true when the transport
    // delivered it.
    virtual bool Send();
    // Creates or replaces the entry; an empty name is ignored. Reserved names are not checked here.
    virtual void Set(const std::wstring& name, const std::wstring& value);

private:
    std::unique_ptr<_Impl> m_impl;
};

class CTracker::_Impl {
public:
    explicit _Impl(std::wstring recordType) : m_type(std::move(recordType)) {}
    virtual ~_Impl() = default;

    bool Send();

    std::wstring m_type;
    TelemetryRecord m_record;
};

// The library keys of a send: "__track.api.version", "Tracker.Type", "__record.created" (or, when the
// time cannot be formatted, "__record.created.raw") and "__record.created.seconds".
void StampRecord(TelemetryRecord& record, const std::wstring& recordType, std::int64_t utcSeconds,
                 std::int64_t counterSeconds);

// Seconds since 1970-01-01 UTC as "%Y-%m-%d %TZ" (at most 50 characters). False for negative seconds, a
// time the UTC conversion cannot represent, or calendar fields out of range.
bool FormatUtcTime(std::int64_t utcSeconds, std::wstring& text);

} // namespace Ostrel::Analytics::internal
