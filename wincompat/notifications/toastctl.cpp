// toastctl: the user's hand on the machine's toasts (see docs/wincompat/notifications.md).
#include "wincompat/winrt/testing.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return wincompat::testing::notifications::runToastCommand(args, std::cout, std::cerr);
}

// Under ThreadSanitizer: libzmq is not instrumented, so its hand-over of messages between threads would
// look like races.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libzmq.so\n";
}
