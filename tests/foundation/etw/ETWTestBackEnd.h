// A CETWLogging on the fake trace calls, initialised for the default application with the group "Group" and
// the test program as its module; enable() plays a trace session's enable request through the control
// callback.
#pragma once

#include "FakeTraceAPI.h"

#include "foundation/Logging/CETWLogging.h"
#include "foundation/Logging/OwnModule.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tova::test {

// The file name of a module's path (null: the program).
inline std::wstring moduleFileName(HMODULE module) {
    wchar_t path[1024];
    const DWORD length = GetModuleFileNameW(module, path, 1024);
    std::wstring name(path, length);
    return name.substr(name.rfind(L'\\') + 1);
}

// The machine's logging keys go before each test.
class CleanLoggingKeys : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex.logging");
    }
};

class ETWBackEndTest : public CleanLoggingKeys {
protected:
    void SetUp() override {
        CleanLoggingKeys::SetUp();
        api = std::make_shared<FakeTraceAPI>();
        backEnd = std::make_unique<ETWLogging::CETWLogging>(api);
        ASSERT_EQ(
            0u, backEnd->InitializeEx(nullptr, L"Group", ETWLogging::getOwnModuleHandle(), nullptr, nullptr));
    }

    // A session's enable request with the given level (and the fake's flags), as the platform delivers it.
    ULONG enable(TRACEHANDLE logger, UCHAR level) {
        api->level = level;
        FakeControlBuffer buffer{logger};
        return ETWLogging::CETWLogging::TraceControlCallback(WMI_ENABLE_EVENTS, backEnd.get(), nullptr,
                                                             &buffer);
    }
    ULONG disable(TRACEHANDLE logger) {
        FakeControlBuffer buffer{logger};
        return ETWLogging::CETWLogging::TraceControlCallback(WMI_DISABLE_EVENTS, backEnd.get(), nullptr,
                                                             &buffer);
    }

    std::shared_ptr<FakeTraceAPI> api;
    std::unique_ptr<ETWLogging::CETWLogging> backEnd;
};

} // namespace tova::test
