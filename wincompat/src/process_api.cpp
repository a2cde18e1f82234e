// Process identities and handles: ids, sessions, OpenProcess, exit codes, termination and ExitProcess.
#include "internal/process_objects.h"
#include "internal/process_state.h"

#include "wincompat/errors.h"
#include "wincompat/handleapi.h"
#include "wincompat/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace wincompat {
namespace {

// This process, reached through GetCurrentProcess() or OpenProcess of its own id: never signalled.
struct SelfProcessObject : ProcessObject {
    DWORD wait(DWORD milliseconds) override {
        do {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(milliseconds == INFINITE ? 60000 : milliseconds));
        } while (milliseconds == INFINITE);
        return WAIT_TIMEOUT;
    }
    DWORD processId() const override { return static_cast<DWORD>(getpid()); }
    BOOL exitCode(DWORD* code) override {
        *code = kStillActive;
        return TRUE;
    }
    BOOL terminate(UINT code) override {
        deliverExitCode(code);
        _exit(static_cast<int>(code & 0xFFu));
    }
    std::optional<DWORD> sessionId() override { return processSessionId(); }
};

// Another process of the machine, not started by this one: its end can be awaited, its exit code not.
struct ForeignProcessObject : ProcessObject {
    ForeignProcessObject(pid_t id, int descriptor) : pid(id), pidfd(descriptor) {}
    ~ForeignProcessObject() override {
        if (pidfd >= 0)
            close(pidfd);
    }
    bool ended() const {
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            return poll(&entry, 1, 0) > 0;
        }
        return kill(pid, 0) != 0 && errno == ESRCH;
    }
    DWORD wait(DWORD milliseconds) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (ended())
                return WAIT_OBJECT_0;
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
                return WAIT_TIMEOUT;
            if (pidfd >= 0) {
                pollfd entry{pidfd, POLLIN, 0};
                poll(&entry, 1, 100);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    DWORD processId() const override { return static_cast<DWORD>(pid); }
    BOOL exitCode(DWORD* code) override {
        if (!ended()) {
            *code = kStillActive;
            return TRUE;
        }
        SetLastError(ERROR_NOT_SUPPORTED); // only a process's parent learns how it ended
        return FALSE;
    }
    BOOL terminate(UINT) override {
        if (kill(pid, SIGKILL) == 0)
            return TRUE;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::optional<DWORD> sessionId() override { return sessionOfProcess(static_cast<DWORD>(pid)); }
    pid_t pid;
    int pidfd;
};

std::shared_ptr<ProcessObject> processObject(HANDLE process) {
    if (process == GetCurrentProcess())
        return std::make_shared<SelfProcessObject>();
    auto object = lookupHandleAs<ProcessObject>(process);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace

std::optional<DWORD> sessionOfProcess(DWORD processId) {
    if (processId == static_cast<DWORD>(getpid()))
        return processSessionId();
    if (auto child = findChild(processId))
        return child->sessionId;
    std::ifstream in("/proc/" + std::to_string(processId) + "/environ", std::ios::binary);
    if (!in.is_open()) {
        std::error_code error;
        bool exists = std::filesystem::exists("/proc/" + std::to_string(processId), error);
        SetLastError(exists ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string key = std::string(kEnvSession) + "=";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        if (all.compare(start, key.size(), key) == 0) {
            std::string value = all.substr(start + key.size(), end - start - key.size());
            char* stop = nullptr;
            unsigned long session = std::strtoul(value.c_str(), &stop, 10);
            if (!value.empty() && *stop == '\0')
                return static_cast<DWORD>(session);
        }
        start = end + 1;
    }
    return defaultSessionId();
}

std::shared_ptr<ProcessObject> processObjectOf(HANDLE process) {
    return processObject(process);
}

} // namespace wincompat

using wincompat::processObject;

DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD WINAPI GetCurrentThreadId() {
    return static_cast<DWORD>(gettid());
}

HANDLE WINAPI GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

DWORD WINAPI GetProcessId(HANDLE process) {
    auto object = processObject(process);
    return object ? object->processId() : 0;
}

BOOL WINAPI ProcessIdToSessionId(DWORD processId, DWORD* sessionId) {
    if (sessionId == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto session = wincompat::sessionOfProcess(processId);
    if (!session)
        return FALSE;
    *sessionId = *session;
    return TRUE;
}

HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD processId) {
    if (processId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (processId == GetCurrentProcessId())
        return wincompat::registerHandle(std::make_shared<wincompat::SelfProcessObject>());
    if (auto child = wincompat::findChild(processId))
        return wincompat::registerHandle(std::make_shared<wincompat::ChildProcessObject>(child));
    auto pid = static_cast<pid_t>(processId);
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0 && errno != ENOSYS) {
        SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (pidfd < 0 && kill(pid, 0) != 0 && errno == ESRCH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return wincompat::registerHandle(std::make_shared<wincompat::ForeignProcessObject>(pid, pidfd));
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = processObject(process);
    return object ? object->exitCode(exitCode) : FALSE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
    auto object = processObject(process);
    return object ? object->terminate(exitCode) : FALSE;
}

void WINAPI ExitProcess(UINT exitCode) {
    wincompat::deliverExitCode(exitCode);
    std::exit(static_cast<int>(exitCode & 0xFFu));
}
