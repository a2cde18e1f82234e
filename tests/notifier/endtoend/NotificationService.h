// The machine's notification service, ended at the end of every test. One service serves a machine for as
// long as it is used, and the tests of one program share one machine: a service that outlived a test would
// keep that test's toasts (those its notifiers showed and never ended, a replacement the test showed
// itself), and its expiration timers would keep the time scale of whichever test started it, since a
// service reads WINCOMPAT_TOAST_TIME_SCALE once, when it starts. A test that ends the service leaves the
// machine as it found it: the next toast call starts a new, empty service with that caller's time scale.
#pragma once

#include "wincompat/testing.h"
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tova::test {

inline std::filesystem::path notificationServiceFolder() {
    return wincompat::runFolder() / "notifications";
}

// True while a process holds the service's lock: a notification service serves the machine.
inline bool notificationServiceRuns() {
    const int fd = open((notificationServiceFolder() / "service.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false; // no service has ever run here
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd); // also releases the lock when this took it
    return held;
}

// The service that said last that it serves and has not said that it ends, as the machine's services
// write it to their log ("notification service <pid> serving", "... ends"): its process id and the line
// that says so (a later service may get the same process id, never the same line). Id 0 when none.
struct ServingService {
    DWORD id = 0;
    std::size_t line = 0;
};

inline ServingService servingNotificationService() {
    std::ifstream log(notificationServiceFolder() / "service.log");
    ServingService serving;
    std::size_t number = 0;
    for (std::string text; std::getline(log, text); ++number) {
        std::istringstream words(text);
        std::string first, second, state;
        DWORD id = 0;
        if (!(words >> first >> second >> id >> state) || first != "notification" || second != "service")
            continue;
        if (state == "serving")
            serving = {id, number};
        else if (state == "ends" && id == serving.id)
            serving = {};
    }
    return serving;
}

// Ends the machine's notification service, when one runs, and waits until it has ended (its lock is free).
// Call it once no process of the test shows or handles toasts any more.
inline void endNotificationService() {
    static std::set<std::size_t> ended; // the log lines of the services ended here
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (notificationServiceRuns()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the notification service does not end";
        const ServingService serving = servingNotificationService();
        HANDLE service = serving.id != 0 && !ended.contains(serving.line)
                             ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, serving.id)
                             : nullptr;
        if (service == nullptr) {
            // A service that has taken the lock has not written its line yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ended.insert(serving.line);
        (void)TerminateProcess(service, 1);
        const DWORD waited = WaitForSingleObject(service, 60000);
        CloseHandle(service);
        ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the notification service does not end";
    }
}

} // namespace tova::test
