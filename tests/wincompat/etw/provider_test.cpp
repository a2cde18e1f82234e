// Classic providers in one process: registration, enable and disable requests from the session controller
// reaching the control callback, and TraceEvent writing to the session's trace file.
#include "etw_recorder.h"

#include "wincompat/testing_etw.h"
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace tova::test;

class EtwProvider : public FreshTraceSessions {};
using wincompat::testing::disableTraceProvider;
using wincompat::testing::enableTraceProvider;
using wincompat::testing::readTraceFile;
using wincompat::testing::TraceFileEvent;
using wincompat::testing::traceFilePath;

constexpr TRACEHANDLE kInvalidTraceHandle = ~TRACEHANDLE{0};

ULONG WINAPI ignoreControl(WMIDPREQUESTCODE, PVOID, ULONG*, PVOID) {
    return 0;
}

std::vector<TraceFileEvent> eventsOf(const wchar_t* session) {
    std::vector<TraceFileEvent> events;
    EXPECT_TRUE(readTraceFile(traceFilePath(session), events));
    return events;
}

std::string text(const std::vector<BYTE>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(EtwProvider, RegistrationRejectsMissingArguments) {
    GUID eventClass = kEventClassGuid;
    TRACE_GUID_REGISTRATION entry{&eventClass, nullptr};
    TRACE_GUID_REGISTRATION noGuid{nullptr, nullptr};
    TRACEHANDLE handle = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegisterTraceGuidsW(nullptr, nullptr, &kControlGuid, 1, &entry, nullptr, nullptr, &handle));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegisterTraceGuidsW(ignoreControl, nullptr, nullptr, 1, &entry, nullptr, nullptr, &handle));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegisterTraceGuidsW(ignoreControl, nullptr, &kControlGuid, 1, nullptr,
                                                           nullptr, nullptr, &handle));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegisterTraceGuidsW(ignoreControl, nullptr, &kControlGuid, 1, &noGuid,
                                                           nullptr, nullptr, &handle));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegisterTraceGuidsW(ignoreControl, nullptr, &kControlGuid, 1, &entry,
                                                           nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, handle);

    ASSERT_EQ(ERROR_SUCCESS, RegisterTraceGuidsW(ignoreControl, nullptr, &kControlGuid, 1, &entry, nullptr,
                                                 nullptr, &handle));
    EXPECT_NE(0u, handle);
    EXPECT_NE(nullptr, entry.RegHandle);
    EXPECT_EQ(ERROR_SUCCESS, UnregisterTraceGuids(handle));
    EXPECT_EQ(ERROR_INVALID_HANDLE, UnregisterTraceGuids(handle));
}

TEST_F(EtwProvider, EnableAndDisableReachTheCallbackOnAThreadOfTheProvider) {
    RecordedProvider provider(kControlGuid, kEventClassGuid);
    ASSERT_EQ(ERROR_SUCCESS, provider.result);
    EXPECT_TRUE(provider.recorder.calls().empty());

    auto enabled = enableTraceProvider(L"Session A", kControlGuid, 4, 0x10);
    EXPECT_EQ(ERROR_SUCCESS, enabled.error);
    EXPECT_EQ(1u, enabled.reached);
    auto calls = provider.recorder.calls(); // the callback has run when the controller returns
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(WMI_ENABLE_EVENTS, calls[0].request);
    EXPECT_NE(0u, calls[0].logger);
    EXPECT_NE(kInvalidTraceHandle, calls[0].logger);
    EXPECT_EQ(4, calls[0].level);
    EXPECT_EQ(0x10u, calls[0].flags);
    EXPECT_NE(std::this_thread::get_id(), calls[0].thread);

    // Enabling again delivers the new level and flags with the same session handle.
    EXPECT_EQ(1u, enableTraceProvider(L"session a", kControlGuid, 255, 7).reached);
    auto disabled = disableTraceProvider(L"Session A", kControlGuid);
    EXPECT_EQ(ERROR_SUCCESS, disabled.error);
    EXPECT_EQ(1u, disabled.reached);
    calls = provider.recorder.calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(WMI_ENABLE_EVENTS, calls[1].request);
    EXPECT_EQ(calls[0].logger, calls[1].logger);
    EXPECT_EQ(255, calls[1].level);
    EXPECT_EQ(7u, calls[1].flags);
    EXPECT_EQ(WMI_DISABLE_EVENTS, calls[2].request);
    EXPECT_EQ(calls[0].logger, calls[2].logger);

    // Disabling what is not enabled is refused, and reaches nobody.
    auto again = disableTraceProvider(L"Session A", kControlGuid);
    EXPECT_EQ(ERROR_NOT_FOUND, again.error);
    EXPECT_EQ(ERROR_NOT_FOUND, disableTraceProvider(L"No such session", kControlGuid).error);
    EXPECT_EQ(3u, provider.recorder.calls().size());
}

TEST_F(EtwProvider, OnlyRegistrationsOfTheProviderAreReached) {
    RecordedProvider provider(kControlGuid, kEventClassGuid);
    RecordedProvider other(kOtherControlGuid, kEventClassGuid);
    RecordedProvider second(kControlGuid, kEventClassGuid);
    EXPECT_EQ(2u, enableTraceProvider(L"S", kControlGuid, 3, 0).reached);
    EXPECT_EQ(1u, provider.recorder.calls().size());
    EXPECT_EQ(1u, second.recorder.calls().size());
    EXPECT_TRUE(other.recorder.calls().empty());
}

TEST_F(EtwProvider, AnEnablementPersistsForAProviderRegisteredLater) {
    auto enabled = enableTraceProvider(L"Early", kControlGuid, 5, 0x3);
    EXPECT_EQ(ERROR_SUCCESS, enabled.error);
    EXPECT_EQ(0u, enabled.reached);

    RecordedProvider provider(kControlGuid, kEventClassGuid);
    ASSERT_EQ(ERROR_SUCCESS, provider.result);
    auto calls = provider.recorder.calls(); // delivered before RegisterTraceGuidsW returned
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(WMI_ENABLE_EVENTS, calls[0].request);
    EXPECT_EQ(5, calls[0].level);
    EXPECT_EQ(3u, calls[0].flags);

    // After a disable, a new registration is not enabled.
    EXPECT_EQ(1u, disableTraceProvider(L"Early", kControlGuid).reached);
    RecordedProvider later(kControlGuid, kEventClassGuid);
    EXPECT_TRUE(later.recorder.calls().empty());
}

TEST_F(EtwProvider, NoCallbackRunsAfterUnregistration) {
    auto provider = std::make_unique<RecordedProvider>(kControlGuid, kEventClassGuid);
    EXPECT_EQ(1u, enableTraceProvider(L"S", kControlGuid, 3, 0).reached);
    EXPECT_EQ(ERROR_SUCCESS, UnregisterTraceGuids(provider->handle));
    EXPECT_EQ(0u, enableTraceProvider(L"S", kControlGuid, 4, 0).reached);
    EXPECT_EQ(1u, provider->recorder.calls().size());
    provider->handle = 0;
}

struct SelfUnregistering {
    TRACEHANDLE handle = 0;
    ULONG unregisterResult = 99;
    static ULONG WINAPI callback(WMIDPREQUESTCODE, PVOID context, ULONG*, PVOID) {
        auto* self = static_cast<SelfUnregistering*>(context);
        self->unregisterResult = UnregisterTraceGuids(self->handle);
        return 0;
    }
};

TEST_F(EtwProvider, ACallbackMayUnregisterItsOwnRegistration) {
    SelfUnregistering provider;
    GUID eventClass = kEventClassGuid;
    TRACE_GUID_REGISTRATION entry{&eventClass, nullptr};
    ASSERT_EQ(ERROR_SUCCESS, RegisterTraceGuidsW(SelfUnregistering::callback, &provider, &kControlGuid, 1,
                                                 &entry, nullptr, nullptr, &provider.handle));
    EXPECT_EQ(1u, enableTraceProvider(L"S", kControlGuid, 3, 0).reached);
    EXPECT_EQ(ERROR_SUCCESS, provider.unregisterResult);
    EXPECT_EQ(0u, enableTraceProvider(L"S", kControlGuid, 3, 0).reached);
}

TEST_F(EtwProvider, TraceEventAppendsTheEventToTheSessionsTraceFile) {
    RecordedProvider provider(kControlGuid, kEventClassGuid);
    ASSERT_EQ(1u, enableTraceProvider(L"Trace", kControlGuid, 4, 0x20).reached);
    const TRACEHANDLE logger = provider.recorder.calls().at(0).logger;

    const char record[] = {1, 2, 3, 0, 5};
    const std::string message = "h\xC3\xA9llo";
    TwoFieldEvent event = makeEvent(kEventClassGuid, 4, record, sizeof record, message.data(),
                                    static_cast<ULONG>(message.size()));
    ASSERT_EQ(ERROR_SUCCESS, TraceEvent(logger, &event.header));
    EXPECT_EQ(0u, event.header.ProcessId); // the caller's header is left alone
    event.header.Class.Level = 2;
    event.fields[1].Length = 0;
    ASSERT_EQ(ERROR_SUCCESS, TraceEvent(logger, &event.header));

    const auto events = eventsOf(L"Trace");
    ASSERT_EQ(2u, events.size());
    const TraceFileEvent& first = events[0];
    EXPECT_EQ(kControlGuid, first.provider);
    EXPECT_EQ(kEventClassGuid, first.header.Guid);
    EXPECT_EQ(sizeof(TwoFieldEvent), first.header.Size);
    EXPECT_EQ(1, first.header.Class.Type);
    EXPECT_EQ(4, first.header.Class.Level);
    EXPECT_EQ(2, first.header.Class.Version);
    EXPECT_EQ(ULONG(WNODE_FLAG_TRACED_GUID | WNODE_FLAG_USE_MOF_PTR), first.header.Flags);
    EXPECT_EQ(GetCurrentProcessId(), first.header.ProcessId);
    EXPECT_EQ(GetCurrentThreadId(), first.header.ThreadId);
    EXPECT_GT(first.header.TimeStamp.QuadPart, 0);
    ASSERT_EQ(2u, first.fields.size());
    EXPECT_EQ(std::vector<BYTE>({1, 2, 3, 0, 5}), first.fields[0].data);
    EXPECT_EQ(message, text(first.fields[1].data));
    EXPECT_EQ(2, events[1].header.Class.Level);
    EXPECT_TRUE(events[1].fields.at(1).data.empty());

    EXPECT_NE(std::string::npos, wincompat::testing::describeTraceEvent(first).find("level 4"));
}

TEST_F(EtwProvider, TraceEventRefusesBadEventsAndUnknownSessions) {
    RecordedProvider provider(kControlGuid, kEventClassGuid);
    ASSERT_EQ(1u, enableTraceProvider(L"Trace", kControlGuid, 4, 0).reached);
    const TRACEHANDLE logger = provider.recorder.calls().at(0).logger;
    const char data[] = "x";
    TwoFieldEvent event = makeEvent(kEventClassGuid, 4, data, 1, data, 1);

    EXPECT_EQ(ERROR_INVALID_HANDLE, TraceEvent(0, &event.header));
    EXPECT_EQ(ERROR_INVALID_HANDLE, TraceEvent(logger + 100, &event.header));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, TraceEvent(logger, nullptr));
    TwoFieldEvent small = event;
    small.header.Size = sizeof(EVENT_TRACE_HEADER) - 1;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, TraceEvent(logger, &small.header));
    TwoFieldEvent noData = event;
    noData.fields[0].DataPtr = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, TraceEvent(logger, &noData.header));
    std::vector<char> big(64 * 1024);
    TwoFieldEvent large = makeEvent(kEventClassGuid, 4, big.data(), static_cast<ULONG>(big.size()), data, 1);
    EXPECT_EQ(ERROR_MORE_DATA, TraceEvent(logger, &large.header));
    EXPECT_TRUE(eventsOf(L"Trace").empty());

    // Without WNODE_FLAG_USE_MOF_PTR the data follows the header.
    struct InlineEvent {
        EVENT_TRACE_HEADER header;
        char data[4];
    } inlineEvent{};
    inlineEvent.header.Size = sizeof(EVENT_TRACE_HEADER) + 4;
    inlineEvent.header.Guid = kEventClassGuid;
    inlineEvent.header.Flags = WNODE_FLAG_TRACED_GUID;
    std::memcpy(inlineEvent.data, "abc", 4);
    ASSERT_EQ(ERROR_SUCCESS, TraceEvent(logger, &inlineEvent.header));
    const auto events = eventsOf(L"Trace");
    ASSERT_EQ(1u, events.size());
    ASSERT_EQ(1u, events[0].fields.size());
    EXPECT_EQ(std::string("abc", 4), text(events[0].fields[0].data));
}

TEST_F(EtwProvider, EnableQueriesRefuseUnknownHandles) {
    SetLastError(0);
    EXPECT_EQ(kInvalidTraceHandle, GetTraceLoggerHandle(nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    WNODE_HEADER unknown{};
    unknown.HistoricalContext = 4242;
    EXPECT_EQ(kInvalidTraceHandle, GetTraceLoggerHandle(&unknown));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    SetLastError(0);
    EXPECT_EQ(0, GetTraceEnableLevel(4242));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    SetLastError(0);
    EXPECT_EQ(0u, GetTraceEnableFlags(0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(EtwProvider, SessionNamesMustBeUsableAsFileNames) {
    for (const wchar_t* name : {L"", L".", L"..", L"a/b", L"a\\b", L"a\nb", L" lead"}) {
        EXPECT_EQ(ERROR_INVALID_PARAMETER, enableTraceProvider(name, kControlGuid, 3, 0).error) << name;
        EXPECT_TRUE(traceFilePath(name).empty());
    }
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              enableTraceProvider(std::wstring(201, L'a'), kControlGuid, 3, 0).error);
    EXPECT_EQ(
        ERROR_SUCCESS,
        enableTraceProvider(L"Varnex.{E4367DA7-2B80-47f3-86D2-7626A18FC6F4}", kControlGuid, 3, 0).error);
    EXPECT_TRUE(std::filesystem::exists(traceFilePath(L"varnex.{e4367da7-2b80-47f3-86d2-7626a18fc6f4}")));
}

} // namespace
