// The ETW back end's registration, its lifecycle, and the trace sessions' enable and disable requests with
// the registry's overrides.
#include "ETWTestBackEnd.h"

#include "foundation/Logging/CETWConfigurationListener.h"
#include "foundation/Logging/ETWConstants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace tova::test;
using ETWLogging::CETWLogging;

const GUID kDefaultProvider = {0xE16CA450, 0x55CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};

void setDword(const std::wstring& path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
    RegCloseKey(key);
}

std::wstring componentOf(CETWLogging& backEnd) {
    std::wstring component;
    backEnd.GetComponentName(component);
    return component;
}

const std::wstring kProviderKey = L"SOFTWARE\\Varnex\\Logging\\Provider";

class ETWControl : public ETWBackEndTest {};

TEST_F(ETWControl, TheProviderRegistersOnTheFirstEnsureStartedOnly) {
    EXPECT_TRUE(api->registrations().empty()); // initialising does not register
    EXPECT_EQ(0u, backEnd->EnsureStarted());
    EXPECT_EQ(0u, backEnd->EnsureStarted());
    const auto registrations = api->registrations();
    ASSERT_EQ(1u, registrations.size());
    EXPECT_EQ(&CETWLogging::TraceControlCallback, registrations[0].callback);
    EXPECT_EQ(backEnd.get(), registrations[0].context);
    EXPECT_EQ(kDefaultProvider, registrations[0].control);
    EXPECT_EQ(1u, registrations[0].guidCount);
    EXPECT_EQ(ETWLogging::ETW_EVENT_CLASS_GUID, registrations[0].eventClass);
    EXPECT_TRUE(registrations[0].mofArgumentsNull);
    EXPECT_NE(0u, backEnd->registrationHandle());

    // Until a session enables the provider, events go with a zero session handle.
    backEnd->LogEx(4, L"f.cpp", L"f", 1, L"nowhere");
    ASSERT_EQ(1u, api->events().size());
    EXPECT_EQ(0u, api->events()[0].session);
}

TEST_F(ETWControl, AFailedRegistrationIsReportedOnceAndNotRetried) {
    api->registerResult = ERROR_ACCESS_DENIED;
    EXPECT_EQ(ERROR_ACCESS_DENIED, backEnd->EnsureStarted());
    EXPECT_EQ(0u, backEnd->EnsureStarted());
    EXPECT_EQ(1u, api->registrations().size());
    EXPECT_EQ(0u, backEnd->Uninitialize()); // nothing to unregister
    EXPECT_TRUE(api->unregistered().empty());
}

TEST_F(ETWControl, UninitializeAndDestructionUnregisterOnce) {
    ASSERT_EQ(0u, backEnd->EnsureStarted());
    const TRACEHANDLE handle = backEnd->registrationHandle();
    EXPECT_EQ(0u, backEnd->Uninitialize());
    EXPECT_FALSE(backEnd->IsEnabled());
    EXPECT_EQ(std::vector<TRACEHANDLE>{handle}, api->unregistered());
    EXPECT_EQ(0u, backEnd->Uninitialize());
    backEnd.reset();
    EXPECT_EQ(1u, api->unregistered().size());

    auto other = std::make_unique<CETWLogging>(api);
    ASSERT_EQ(0u, other->Initialize(L"G", nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, other->EnsureStarted());
    const TRACEHANDLE otherHandle = other->registrationHandle();
    other.reset();
    EXPECT_EQ(otherHandle, api->unregistered().back());
}

TEST_F(ETWControl, AFailedUnregistrationIsReturnedByUninitialize) {
    ASSERT_EQ(0u, backEnd->EnsureStarted());
    api->unregisterResult = ERROR_INVALID_HANDLE;
    EXPECT_EQ(ERROR_INVALID_HANDLE, backEnd->Uninitialize());
}

TEST_F(ETWControl, InitializeRefusals) {
    ASSERT_EQ(0u, backEnd->EnsureStarted());
    EXPECT_EQ(20001u, backEnd->InitializeEx(nullptr, L"Group", nullptr, nullptr, nullptr));

    CETWLogging fresh(api);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, fresh.InitializeEx(nullptr, L"", nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, fresh.InitializeEx(nullptr, L"G", nullptr, L"", nullptr));
    // An application other than the default one needs its registry key.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, fresh.InitializeEx(L"Other", L"G", nullptr, nullptr, nullptr));
    // Without an application, the default one: what the builder falls back to.
    EXPECT_EQ(0u, fresh.Initialize(L"G", nullptr, nullptr, nullptr));

    CETWLogging noGroup(api);
    EXPECT_EQ(0u, noGroup.Initialize(nullptr, nullptr, nullptr, nullptr));
    std::wstring group = L"x";
    noGroup.GetGroupName(group);
    EXPECT_EQ(L"", group);
}

TEST_F(ETWControl, ASessionsEnableSetsTheSwitchAndTheClampedThreshold) {
    EXPECT_EQ(3u, backEnd->GetSeverity());
    backEnd->SetEnabled(false);
    EXPECT_EQ(0u, enable(9, 255));
    EXPECT_TRUE(backEnd->IsEnabled());
    EXPECT_EQ(6u, backEnd->GetSeverity());
    EXPECT_EQ(9u, backEnd->sessionHandle());
    EXPECT_EQ(0u, enable(9, 1));
    EXPECT_EQ(1u, backEnd->GetSeverity());
}

TEST_F(ETWControl, AnEnableLevelOfZeroChangesNothing) {
    backEnd->SetSeverity(5);
    EXPECT_EQ(0u, enable(9, 0)); // the level query "failed" without an error
    EXPECT_EQ(5u, backEnd->GetSeverity());
    api->levelError = ERROR_INVALID_HANDLE;
    EXPECT_EQ(ERROR_INVALID_HANDLE, enable(9, 0));
    EXPECT_EQ(5u, backEnd->GetSeverity());
}

TEST_F(ETWControl, AnotherSessionIsIgnoredAndAnInvalidHandleFails) {
    ASSERT_EQ(0u, enable(9, 2));
    EXPECT_EQ(0u, enable(10, 6));
    EXPECT_EQ(2u, backEnd->GetSeverity());
    EXPECT_EQ(9u, backEnd->sessionHandle());
    EXPECT_EQ(ERROR_INVALID_HANDLE, enable(kInvalidTraceHandle, 4));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              CETWLogging::TraceControlCallback(WMI_ENABLE_EVENTS, backEnd.get(), nullptr, nullptr));
    EXPECT_EQ(2u, backEnd->GetSeverity());
}

TEST_F(ETWControl, DisableSwitchesOffAndForgetsItsOwnSessionOnly) {
    ASSERT_EQ(0u, enable(9, 2));
    EXPECT_EQ(0u, disable(10));
    EXPECT_FALSE(backEnd->IsEnabled());
    EXPECT_EQ(2u, backEnd->GetSeverity());
    EXPECT_EQ(9u, backEnd->sessionHandle());
    EXPECT_EQ(0u, disable(9));
    EXPECT_EQ(0u, backEnd->sessionHandle());
    // A new session may take over.
    EXPECT_EQ(0u, enable(10, 4));
    EXPECT_TRUE(backEnd->IsEnabled());
    EXPECT_EQ(10u, backEnd->sessionHandle());
}

TEST_F(ETWControl, OtherRequestsAndAMissingContextAre87) {
    FakeControlBuffer buffer{9};
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              CETWLogging::TraceControlCallback(WMI_ENABLE_EVENTS, nullptr, nullptr, &buffer));
    for (WMIDPREQUESTCODE request : {WMI_GET_ALL_DATA, WMI_ENABLE_COLLECTION, WMI_EXECUTE_METHOD})
        EXPECT_EQ(ERROR_INVALID_PARAMETER, backEnd->OnTraceControl(request, &buffer)) << request;
}

TEST_F(ETWControl, RegistryOverridesApplyAfterEveryEnableRequest) {
    setDword(kProviderKey + L"\\Group", L"Severity", 4);
    ASSERT_EQ(0u, enable(9, 1));
    EXPECT_EQ(4u, backEnd->GetSeverity());
    ASSERT_EQ(0u, enable(9, 6));
    EXPECT_EQ(4u, backEnd->GetSeverity());

    // The module's key comes last and wins; "Enable" 0 under the provider key keeps the back end off.
    setDword(kProviderKey + L"\\" + componentOf(*backEnd), L"Severity", 2);
    setDword(kProviderKey, L"Enable", 0);
    ASSERT_EQ(0u, enable(9, 1));
    EXPECT_EQ(2u, backEnd->GetSeverity());
    EXPECT_FALSE(backEnd->IsEnabled());

    // "Enable" 1 keeps it on through a disable request.
    setDword(kProviderKey + L"\\Group", L"Enable", 1);
    ASSERT_EQ(0u, disable(9));
    EXPECT_TRUE(backEnd->IsEnabled());
}

TEST_F(ETWControl, InitialisingAppliesTheRegistryOverridesOnceAsAnEnableAtThree) {
    setDword(kProviderKey, L"Severity", 5);
    setDword(kProviderKey + L"\\G", L"Enable", 0);
    CETWLogging fresh(api);
    ASSERT_EQ(0u, fresh.Initialize(L"G", nullptr, nullptr, nullptr));
    EXPECT_EQ(5u, fresh.GetSeverity());
    EXPECT_FALSE(fresh.IsEnabled());
}

class ETWListener : public CleanLoggingKeys {};

class MockListener : public ETWLogging::LoggingConfigListenerIf {
public:
    MOCK_METHOD(void, OnConfigurationChanged, (bool enable, unsigned level, ULONG flags), (override));
    MOCK_METHOD(bool, Attach, (ETWLogging::CLoggingIf * backEnd), (override));
    MOCK_METHOD(void, GetRootKey, (HKEY & root, std::wstring& keyPath), (override));
    MOCK_METHOD(void, ApplyRegistrySettings, (HKEY root, const std::wstring& keyPath), (override));
};

TEST_F(ETWListener, AGivenListenerReceivesTheRequests) {
    auto api = std::make_shared<FakeTraceAPI>();
    CETWLogging backEnd(api);
    auto* listener = new MockListener; // the back end takes it over
    {
        ::testing::InSequence order;
        EXPECT_CALL(*listener, OnConfigurationChanged(true, 3u, 0u));
        EXPECT_CALL(*listener, OnConfigurationChanged(true, 4u, 0x5u));
        EXPECT_CALL(*listener, OnConfigurationChanged(false, 3u, 0u));
    }
    ASSERT_EQ(0u, backEnd.InitializeEx(nullptr, L"G", nullptr, nullptr, listener));
    api->level = 4;
    api->flags = 0x5;
    FakeControlBuffer buffer{3};
    EXPECT_EQ(0u, backEnd.OnTraceControl(WMI_ENABLE_EVENTS, &buffer));
    EXPECT_EQ(0u, backEnd.OnTraceControl(WMI_DISABLE_EVENTS, &buffer));
}

TEST_F(ETWListener, AttachTakesOneBackEnd) {
    auto api = std::make_shared<FakeTraceAPI>();
    CETWLogging first(api), second(api);
    ETWLogging::internal::ETWAppProperties properties;
    ASSERT_TRUE(properties.Load(nullptr));
    ETWLogging::CETWConfigurationListener listener(properties);
    listener.OnConfigurationChanged(false, 1, 0); // nothing attached: nothing happens
    EXPECT_FALSE(listener.Attach(nullptr));
    EXPECT_TRUE(listener.Attach(&first));
    EXPECT_FALSE(listener.Attach(&second));
    HKEY root = nullptr;
    std::wstring path;
    listener.GetRootKey(root, path);
    EXPECT_EQ(HKEY_LOCAL_MACHINE, root);
    EXPECT_EQ(kProviderKey, path);
    listener.OnConfigurationChanged(false, 5, 0);
    EXPECT_FALSE(first.IsEnabled());
    EXPECT_EQ(5u, first.GetSeverity());
    EXPECT_TRUE(second.IsEnabled());
}

} // namespace
