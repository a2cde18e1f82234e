// Kernel objects of the process family: processes started by this process (with the thread that reaps
// each of them), handles to other processes of the machine, and access tokens.
#pragma once

#include "internal/handle.h"

#include "wincompat/types.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace wincompat {

inline constexpr DWORD kStillActive = 259;

// A process started by this process. Its end is recorded by the thread that reaps it.
struct ChildProcess {
    pid_t pid = 0;
    DWORD sessionId = 0;
    bool is32Bit = false;

    std::mutex mutex;
    std::condition_variable ended;
    bool reaping = false; // the process has ended; its id is no longer signalled
    bool exited = false;  // its exit code is known
    DWORD exitCode = kStillActive;
    std::optional<DWORD> terminateCode; // given to TerminateProcess

    // WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT when `milliseconds` passed first.
    DWORD wait(DWORD milliseconds);
};

// Starts reaping `child` on a thread of its own, reading the exit code it reports on `exitChannel` (the
// read end of its pipe, closed when done), and lists it for lookups by id until it is reaped.
void trackChild(const std::shared_ptr<ChildProcess>& child, int exitChannel);
// A listed child with this id, or null.
std::shared_ptr<ChildProcess> findChild(DWORD processId);

// The Windows exit code of a reaped process: the code it reported when its 8-bit exit status matches
// it, else the exit status; a process ended by a signal gets the code given to TerminateProcess, or a
// Windows-style code for the signal. `status` is empty when the status could not be collected.
DWORD exitCodeFromStatus(std::optional<int> status, std::optional<DWORD> reported,
                         std::optional<DWORD> terminateCode);

// A process handle.
struct ProcessObject : KernelObject {
    virtual DWORD processId() const = 0;
    // FALSE with the last error set when the code cannot be had.
    virtual BOOL exitCode(DWORD* code) = 0;
    virtual BOOL terminate(UINT code) = 0;
    // Empty with the last error set when the session cannot be had.
    virtual std::optional<DWORD> sessionId() = 0;
};

struct ChildProcessObject : ProcessObject {
    explicit ChildProcessObject(std::shared_ptr<ChildProcess> process) : child(std::move(process)) {}
    DWORD wait(DWORD milliseconds) override { return child->wait(milliseconds); }
    DWORD processId() const override { return static_cast<DWORD>(child->pid); }
    BOOL exitCode(DWORD* code) override;
    BOOL terminate(UINT code) override;
    std::optional<DWORD> sessionId() override { return child->sessionId; }
    std::shared_ptr<ChildProcess> child;
};

// The main thread of a started process: signalled when the process ends.
struct ThreadObject : KernelObject {
    explicit ThreadObject(std::shared_ptr<ChildProcess> process) : child(std::move(process)) {}
    DWORD wait(DWORD milliseconds) override { return child->wait(milliseconds); }
    std::shared_ptr<ChildProcess> child;
};

// The process object of a handle; GetCurrentProcess() gives this process. Null with ERROR_INVALID_HANDLE
// for anything else.
std::shared_ptr<ProcessObject> processObjectOf(HANDLE process);

// The session of any process of the machine: this process, a child, or a process whose environment can
// be read (WINCOMPAT_SESSION, else the default session). Empty with ERROR_INVALID_PARAMETER for an
// unknown id and ERROR_ACCESS_DENIED when the environment cannot be read.
std::optional<DWORD> sessionOfProcess(DWORD processId);

// An access token: a primary token of a session's user.
struct TokenObject : KernelObject {
    explicit TokenObject(DWORD session) : sessionId(session) {}
    DWORD sessionId;
};

} // namespace wincompat
