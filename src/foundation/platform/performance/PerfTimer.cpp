#include "foundation/platform/performance/PerfTimer.h"

#include "foundation/Logging/Log.h"

#include "wincompat/windows.h"

namespace Ostrel::internal {
namespace {

// The monotonic clock in milliseconds.
std::uint64_t nowMilliseconds() {
    ULONGLONG time = 0;
    QueryUnbiasedInterruptTime(&time);
    return time / 10000;
}

} // namespace

PerfTimer::PerfTimer(const std::wstring& name) : m_start(nowMilliseconds()), m_name(name) {}

PerfTimer::~PerfTimer() {
    stop();
}

void PerfTimer::stop() {
    if (m_stopped)
        return;
    const std::uint64_t end = nowMilliseconds();
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, L"performance\\PerfTimer", L"Ostrel::internal::PerfTimer::stop",
                L"M12NPerfTimer|%ls|%lld|%lld|%lld", m_name.c_str(), static_cast<long long>(m_start),
                static_cast<long long>(end), static_cast<long long>(end - m_start));
    m_stopped = true;
}

} // namespace Ostrel::internal
