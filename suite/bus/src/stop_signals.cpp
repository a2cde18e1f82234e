#include "ombrel/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace ombrel {
namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void blockStopSignals() {
    sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool waitForStopSignal(std::chrono::milliseconds timeout) {
    sigset_t set = stopSet();
    for (;;) {
        int result;
        if (timeout.count() < 0) {
            int signal = 0;
            result = sigwait(&set, &signal) == 0 ? signal : -1;
        } else {
            timespec limit{static_cast<time_t>(timeout.count() / 1000),
                           static_cast<long>(timeout.count() % 1000) * 1000000};
            result = sigtimedwait(&set, nullptr, &limit);
        }
        if (result > 0)
            return true;
        if (timeout.count() >= 0 && errno == EAGAIN)
            return false;
    }
}

} // namespace ombrel
