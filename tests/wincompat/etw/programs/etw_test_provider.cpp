// A provider in a process of its own, for the cross-process tests.
//   etw_test_provider serve   registers, prints "ready", traces "hello from <pid>" from its enable callback,
//                             ends after the disable callback (or after 60 s) and prints "done"
//   etw_test_provider abandon registers, prints "ready" and ends at once without unregistering
#include "wincompat/windows.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr GUID kControlGuid = {0x1A2B3C4D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
GUID eventClass = {0x9F8E7D6C, 0xAAAA, 0xBBBB, {0xCC, 0xCC, 0xDD, 0xDD, 0xEE, 0xEE, 0xFF, 0xFF}};

std::mutex mutex;
std::condition_variable changed;
bool disabled = false;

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
        std::lock_guard lock(mutex);
        disabled = true;
        changed.notify_all();
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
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
    UnregisterTraceGuids(handle);
    std::printf("done\n");
    return disabled ? 0 : 4;
}
