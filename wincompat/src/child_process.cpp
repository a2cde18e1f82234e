// Processes started by this process: waiting for their end, reaping them so that none is left a zombie,
// and their 32-bit exit codes.
#include "internal/process_objects.h"

#include "wincompat/errors.h"
#include "wincompat/handleapi.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace wincompat {
namespace {

struct ChildTable {
    std::mutex mutex;
    std::unordered_map<pid_t, std::weak_ptr<ChildProcess>> children;
};

ChildTable& childTable() {
    static auto* table = new ChildTable; // reaper threads may still use it while the process exits
    return *table;
}

// The last complete code the child wrote before it ended (it writes before exiting, so no wait is needed).
std::optional<DWORD> readReportedCode(int channel) {
    if (channel < 0)
        return std::nullopt;
    fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
    std::vector<char> data;
    char buffer[256];
    for (;;) {
        ssize_t n = read(channel, buffer, sizeof(buffer));
        if (n > 0) {
            data.insert(data.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (data.size() < sizeof(DWORD))
        return std::nullopt;
    DWORD code = 0;
    size_t last = (data.size() / sizeof(DWORD) - 1) * sizeof(DWORD);
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(last),
              data.begin() + static_cast<std::ptrdiff_t>(last + sizeof(DWORD)),
              reinterpret_cast<char*>(&code));
    return code;
}

void reap(const std::shared_ptr<ChildProcess>& child, int channel) {
    // Wait without collecting first, so that the id stays taken (and TerminateProcess cannot reach a
    // stranger) until the end is recorded.
    siginfo_t info{};
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    {
        std::lock_guard lock(child->mutex);
        child->reaping = true;
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(child->pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    std::optional<DWORD> reported = readReportedCode(channel);
    if (channel >= 0)
        close(channel);
    {
        std::lock_guard lock(childTable().mutex);
        childTable().children.erase(child->pid);
    }
    std::lock_guard lock(child->mutex);
    child->exitCode = exitCodeFromStatus(reaped == child->pid ? std::optional<int>(status) : std::nullopt,
                                         reported, child->terminateCode);
    child->exited = true;
    child->ended.notify_all();
}

} // namespace

DWORD ChildProcess::wait(DWORD milliseconds) {
    std::unique_lock lock(mutex);
    auto done = [this] { return exited; };
    if (milliseconds == INFINITE) {
        ended.wait(lock, done);
        return WAIT_OBJECT_0;
    }
    return ended.wait_for(lock, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void trackChild(const std::shared_ptr<ChildProcess>& child, int exitChannel) {
    {
        std::lock_guard lock(childTable().mutex);
        childTable().children[child->pid] = child;
    }
    std::thread([child, exitChannel] { reap(child, exitChannel); }).detach();
}

std::shared_ptr<ChildProcess> findChild(DWORD processId) {
    std::lock_guard lock(childTable().mutex);
    auto it = childTable().children.find(static_cast<pid_t>(processId));
    return it == childTable().children.end() ? nullptr : it->second.lock();
}

DWORD exitCodeFromStatus(std::optional<int> status, std::optional<DWORD> reported,
                         std::optional<DWORD> terminateCode) {
    if (!status)
        return reported.value_or(1);
    if (WIFEXITED(*status)) {
        auto low = static_cast<DWORD>(WEXITSTATUS(*status));
        return reported && (*reported & 0xFFu) == low ? *reported : low;
    }
    if (WIFSIGNALED(*status)) {
        int signal = WTERMSIG(*status);
        if (terminateCode && signal == SIGKILL)
            return *terminateCode;
        switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            return 0xC0000005u; // access violation
        case SIGILL:
            return 0xC000001Du; // illegal instruction
        case SIGFPE:
            return 0xC0000094u; // integer division by zero
        case SIGABRT:
            return 3; // abort()
        case SIGINT:
            return 0xC000013Au; // ended by Ctrl+C
        default:
            return 1;
        }
    }
    return 1;
}

BOOL ChildProcessObject::exitCode(DWORD* code) {
    std::lock_guard lock(child->mutex);
    *code = child->exited ? child->exitCode : kStillActive;
    return TRUE;
}

BOOL ChildProcessObject::terminate(UINT code) {
    std::lock_guard lock(child->mutex);
    if (child->reaping) {
        SetLastError(ERROR_ACCESS_DENIED); // as Windows answers for a process that has ended
        return FALSE;
    }
    if (!child->terminateCode)
        child->terminateCode = code;
    kill(child->pid, SIGKILL);
    return TRUE;
}

} // namespace wincompat
