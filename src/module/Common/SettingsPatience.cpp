// The settings request tried again while it is not answered in time.
#include "module/Common/SettingsPatience.h"

#include "foundation/Logging/Log.h"

namespace Ostrel {

PatientResult requestPatiently(const std::function<bool(std::uint64_t timeoutMs)>& attempt,
                               std::uint64_t attemptTimeoutMs, std::chrono::milliseconds patience,
                               const SteadyNow& now) {
    const auto clock = [&] { return now ? now() : std::chrono::steady_clock::now(); };
    PatientResult result;
    const auto first = clock();
    for (;;) {
        const auto start = clock();
        if (attempt(attemptTimeoutMs)) {
            result.succeeded = true;
            return result;
        }
        const auto end = clock();
        if (end - start < std::chrono::milliseconds(attemptTimeoutMs))
            return result;
        ++result.unanswered;
        if (end - first >= patience)
            return result;
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING,
                    L"The settings manager did not answer within %u ms. Trying again.",
                    static_cast<unsigned>(attemptTimeoutMs));
    }
}

} // namespace Ostrel
