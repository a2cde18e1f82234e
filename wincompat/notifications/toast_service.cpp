// The machine's notification service (started on demand by the Windows Runtime notifications).
#include "internal/winrt_notifications.h"

int main() {
    return wincompat::notifications::runService();
}

// Under ThreadSanitizer: libzmq is not instrumented, so its hand-over of messages between threads would
// look like races.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libzmq.so\n";
}
