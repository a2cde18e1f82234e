// SIGINT and SIGTERM as a request to stop, for the suite's long-running programs: block them before any
// thread starts (threads inherit the mask), then wait for one on the main thread.
#pragma once

#include <chrono>

namespace ombrel {

void blockStopSignals();
// True when SIGINT or SIGTERM arrived within `timeout` (negative: wait without limit).
bool waitForStopSignal(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

} // namespace ombrel
