// The wait of a creator that started a local server: woken when a file is made in the servers' folder (a
// server announcing a class makes one) or when the started process ends.
#include "internal/com_server.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace wincompat::com {
namespace {

// How often to look when the kernel cannot tell (no inotify instance left, no process descriptors).
constexpr std::chrono::milliseconds kFallbackPoll{20};

void drain(int fd) {
    alignas(inotify_event) char events[4096];
    while (::read(fd, events, sizeof events) > 0) {
    }
}

} // namespace

ServerStartWatch::ServerStartWatch() {
    std::error_code ignored;
    std::filesystem::create_directories(serversFolder(), ignored);
    folder_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (folder_ >= 0 && inotify_add_watch(folder_, serversFolder().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(folder_);
        folder_ = -1;
    }
}

ServerStartWatch::~ServerStartWatch() {
    if (folder_ >= 0)
        ::close(folder_);
    if (process_ >= 0)
        ::close(process_);
}

bool ServerStartWatch::follow(DWORD processId) {
    process_ = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    return process_ >= 0 || errno != ESRCH; // ESRCH: it has ended and been reaped already
}

bool ServerStartWatch::wait(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    auto left = ceil<milliseconds>(deadline - steady_clock::now());
    if (left <= milliseconds::zero())
        return false;
    if (folder_ < 0 || process_ < 0)
        left = std::min(left, kFallbackPoll);
    pollfd watched[2] = {{folder_, POLLIN, 0}, {process_, POLLIN, 0}};
    if (::poll(watched, 2, static_cast<int>(left.count())) <= 0)
        return false;
    if (watched[0].revents & POLLIN)
        drain(folder_);
    return (watched[1].revents & POLLIN) != 0;
}

} // namespace wincompat::com
