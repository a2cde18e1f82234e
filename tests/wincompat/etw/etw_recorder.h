// A provider registration for tests: records what its control callback receives, as the callback saw it.
#pragma once

#include "wincompat/testing_etw.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <mutex>
#include <thread>
#include <vector>

namespace tova::test {

struct ControlCall {
    WMIDPREQUESTCODE request{};
    TRACEHANDLE logger = 0;   // GetTraceLoggerHandle(buffer)
    UCHAR level = 0;          // GetTraceEnableLevel(logger), enable only
    ULONG flags = 0;          // GetTraceEnableFlags(logger), enable only
    std::thread::id thread{}; // where the callback ran
};

class ControlRecorder {
public:
    static ULONG WINAPI callback(WMIDPREQUESTCODE request, PVOID context, ULONG*, PVOID buffer) {
        auto* self = static_cast<ControlRecorder*>(context);
        ControlCall call;
        call.request = request;
        call.logger = GetTraceLoggerHandle(buffer);
        if (request == WMI_ENABLE_EVENTS) {
            call.level = GetTraceEnableLevel(call.logger);
            call.flags = GetTraceEnableFlags(call.logger);
        }
        call.thread = std::this_thread::get_id();
        std::lock_guard lock(self->m_mutex);
        self->m_calls.push_back(call);
        return ERROR_SUCCESS;
    }

    std::vector<ControlCall> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ControlCall> m_calls;
};

// Registers a recorder for a control GUID and one event class GUID; unregisters when it goes.
class RecordedProvider {
public:
    RecordedProvider(const GUID& control, const GUID& eventClass) : m_eventClass(eventClass) {
        TRACE_GUID_REGISTRATION entry{&m_eventClass, nullptr};
        result = RegisterTraceGuidsW(ControlRecorder::callback, &recorder, &control, 1, &entry, nullptr,
                                     nullptr, &handle);
    }
    ~RecordedProvider() {
        if (handle != 0)
            UnregisterTraceGuids(handle);
    }
    RecordedProvider(const RecordedProvider&) = delete;
    RecordedProvider& operator=(const RecordedProvider&) = delete;

    ControlRecorder recorder;
    TRACEHANDLE handle = 0;
    ULONG result = 0;

private:
    GUID m_eventClass;
};

// An event with two MOF fields, as classic providers send them.
struct TwoFieldEvent {
    EVENT_TRACE_HEADER header;
    MOF_FIELD fields[2];
};

inline TwoFieldEvent makeEvent(const GUID& eventClass, UCHAR level, const void* first, ULONG firstLength,
                               const void* second, ULONG secondLength) {
    TwoFieldEvent event{};
    event.header.Size = sizeof event;
    event.header.Class.Type = 1;
    event.header.Class.Level = level;
    event.header.Class.Version = 2;
    event.header.Guid = eventClass;
    event.header.Flags = WNODE_FLAG_TRACED_GUID | WNODE_FLAG_USE_MOF_PTR;
    event.fields[0].DataPtr = reinterpret_cast<ULONG64>(first);
    event.fields[0].Length = firstLength;
    event.fields[1].DataPtr = reinterpret_cast<ULONG64>(second);
    event.fields[1].Length = secondLength;
    return event;
}

// Each test starts without trace sessions (the tests of a program may share one machine).
class FreshTraceSessions : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(wincompat::etw::etwFolder()); }
};

constexpr GUID kControlGuid = {0x1A2B3C4D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr GUID kOtherControlGuid = {
    0x1A2B3C4E, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr GUID kEventClassGuid = {
    0x9F8E7D6C, 0xAAAA, 0xBBBB, {0xCC, 0xCC, 0xDD, 0xDD, 0xEE, 0xEE, 0xFF, 0xFF}};

} // namespace tova::test
