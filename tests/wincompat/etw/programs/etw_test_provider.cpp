// A provider in a process of its own, for the cross-process tests.
//   etw_test_provider serve   registers, prints "ready", traces "hello from <pid>" from its enable callback,
//                             ends after the disable callback (or after 60 s) and prints "done"
//   etw_test_provider abandon registers, prints "ready" and ends at once without unregistering
//   etw_test_provider late-answer
//                             as serve, but the answer to the disable request is held back until the main
//                             thread waits in UnregisterTraceGuids; where that call does not wait for the
//                             answer, the process ends before it is sent, as it may on a busy machine. Ends
//                             with 5 when UnregisterTraceGuids returned before that answer left through
//                             send (it did not wait, or answers no longer leave through send).
#include "wincompat/windows.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr GUID kControlGuid = {0x1A2B3C4D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
GUID eventClass = {0x9F8E7D6C, 0xAAAA, 0xBBBB, {0xCC, 0xCC, 0xDD, 0xDD, 0xEE, 0xEE, 0xFF, 0xFF}};

std::mutex mutex;
std::condition_variable changed;
bool disabled = false;

bool holdDisableAnswer = false;
thread_local bool t_holdNextSend = false; // set by the disable callback on the thread that answers
std::atomic<bool> answerHeld{false};
std::atomic<bool> unregistering{false};

// The scheduler's state letter of one of this process's threads ('S': waiting), 0 when unknown.
char threadState(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t name = stat.rfind(')');
    return name == std::string::npos || name + 2 >= stat.size() ? 0 : stat[name + 2];
}

// The main thread waits in UnregisterTraceGuids: it announced the call and then went to sleep, which nothing
// else between the two can make it do.
bool mainThreadWaitsToUnregister() {
    return unregistering && threadState(::getpid()) == 'S';
}

ULONG WINAPI control(WMIDPREQUESTCODE request, PVOID, ULONG*, PVOID buffer) {
    if (request == WMI_ENABLE_EVENTS) {
        const TRACEHANDLE logger = GetTraceLoggerHandle(buffer);
        const std::string text = "hello from " + std::to_string(GetCurrentProcessId());
        struct {
            EVENT_TRACE_HEADER header;
            MOF_FIELD field;
        } event{};
        event.header.Size = sizeof event;
        event.header.Class.Level = GetTraceEnableLevel(logger);
        event.header.Guid = eventClass;
        event.header.Flags = WNODE_FLAG_TRACED_GUID | WNODE_FLAG_USE_MOF_PTR;
        event.field.DataPtr = reinterpret_cast<ULONG64>(text.data());
        event.field.Length = static_cast<ULONG>(text.size());
        std::printf("traced %lu\n", static_cast<unsigned long>(TraceEvent(logger, &event.header)));
        std::fflush(stdout);
    } else if (request == WMI_DISABLE_EVENTS) {
        t_holdNextSend = holdDisableAnswer;
        std::lock_guard lock(mutex);
        disabled = true;
        changed.notify_all();
    }
    return 0;
}

} // namespace

// The answers to the controller leave through here: the one after the disable callback waits as described
// above.
extern "C" ssize_t send(int socket, const void* data, size_t size, int flags) {
    if (t_holdNextSend) {
        t_holdNextSend = false;
        answerHeld = true;
        while (!mainThreadWaitsToUnregister())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::sendto(socket, data, size, flags, nullptr, 0);
}

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    holdDisableAnswer = mode == L"late-answer";
    TRACE_GUID_REGISTRATION entry{&eventClass, nullptr};
    TRACEHANDLE handle = 0;
    if (RegisterTraceGuidsW(control, nullptr, &kControlGuid, 1, &entry, nullptr, nullptr, &handle) != 0)
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == L"abandon")
        std::_Exit(0);
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [] { return disabled; });
    }
    unregistering = true;
    UnregisterTraceGuids(handle);
    std::printf("done\n");
    if (!disabled)
        return 4;
    return holdDisableAnswer && !answerHeld ? 5 : 0;
}
