// A settings request tried again while the settings manager does not answer in time: a module host that
// stalls (stopped, or starved of processor time) answers once it runs again, and the bus keeps the requests
// sent meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace Ostrel {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// What became of a request tried patiently.
struct PatientResult {
    bool succeeded = false;
    // Attempts that had no answer within their time-out. The bus keeps them for a host that stalls, so the
    // settings manager may still carry them out when it runs again, also after the request gave up.
    std::uint32_t unanswered = 0;
};

// Runs attempt, which sends the request with the time-out it is given (attemptTimeoutMs) and tells whether
// it succeeded. A failed attempt that took its whole time-out had no answer: it is tried again while less
// than patience has passed since the first try. One that failed sooner was answered (or refused by the bus):
// trying again would give the same. now is the clock (steady_clock when empty).
PatientResult requestPatiently(const std::function<bool(std::uint64_t timeoutMs)>& attempt,
                               std::uint64_t attemptTimeoutMs, std::chrono::milliseconds patience,
                               const SteadyNow& now = {});

} // namespace Ostrel
