#include "messaging/AnalyticsAPI/CTracker.h"

#include "messaging/AnalyticsAPI/CSDKConnector.h"

#include <chrono>

namespace Ostrel::Analytics::internal {

CTracker::CTracker(std::wstring recordType) : m_impl(std::make_unique<_Impl>(std::move(recordType))) {}
CTracker::~CTracker() = default;
CTracker::CTracker(CTracker&&) noexcept = default;
CTracker& CTracker::operator=(CTracker&&) noexcept = default;

bool CTracker::Send() {
    return m_impl->Send();
}

void CTracker::Set(const std::wstring& name, const std::wstring& value) {
    if (name.empty())
        return;
    m_impl->m_record[name] = value;
}

void StampRecord(TelemetryRecord& record, const std::wstring& recordType, std::int64_t utcSeconds,
                 std::int64_t counterSeconds) {
    record[L"__track.api.version"] = L"1.2.0";
    record[L"Tracker.Type"] = recordType;
    std::wstring created;
    if (FormatUtcTime(utcSeconds, created))
        record[L"__record.created"] = created;
    else
        record[L"__record.created.raw"] = std::to_wstring(utcSeconds);
    record[L"__record.created.seconds"] = std::to_wstring(counterSeconds);
}

bool CTracker::_Impl::Send() {
    using namespace std::chrono;
    std::int64_t utcSeconds = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // The monotonic counter: time since the system started.
    std::int64_t counterSeconds = duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
    StampRecord(m_record, m_type, utcSeconds, counterSeconds);

    CSDKConnector connector;
    connector.Connect();
    bool sent = connector.Send(m_record);
    connector.Disconnect();
    return sent;
}

} // namespace Ostrel::Analytics::internal
