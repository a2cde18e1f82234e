// Measures the time from construction to stop() and writes it as one log line at level Normal.
#pragma once

#include <cstdint>
#include <string>

namespace Ostrel::internal {

class PerfTimer {
public:
    explicit PerfTimer(const std::wstring& name);
    PerfTimer(const PerfTimer&) = delete;
    PerfTimer& operator=(const PerfTimer&) = delete;
    ~PerfTimer();

    // Logs "M12NPerfTimer|<name>|<start>|<end>|<elapsed>" (milliseconds) once; later calls do nothing.
    void stop();

private:
    std::uint64_t m_start;
    std::wstring m_name;
    bool m_stopped = false;
};

} // namespace Ostrel::internal
