// The ETW back end on the emulated machine: chosen by the default builder, registered on the first log call,
// enabled and disabled by a trace session through the controller, its events read back from the session's
// trace file.
#include "ETWTestBackEnd.h"
#include "EventRecordReader.h"

#include "foundation/Logging/CDefaultLogBuilder.h"
#include "foundation/Logging/CETWLogging.h"
#include "foundation/Logging/CLogging.h"
#include "foundation/Logging/LogManager.h"
#include "foundation/config/CObfuscatedRegKey.h"

#include "wincompat/testing_etw.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using namespace tova::test;
using wincompat::testing::disableTraceProvider;
using wincompat::testing::enableTraceProvider;

const GUID kDefaultProviderGuid = {
    0xE16CA450, 0x55CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
const wchar_t* const kSession = L"Tova test session";

class ETWSystem : public CleanLoggingKeys {
protected:
    void SetUp() override {
        CleanLoggingKeys::SetUp();
        std::filesystem::remove_all(wincompat::etw::etwFolder());
    }

    std::vector<wincompat::testing::TraceFileEvent> events() {
        std::vector<wincompat::testing::TraceFileEvent> read;
        EXPECT_TRUE(wincompat::testing::readTraceFile(wincompat::testing::traceFilePath(kSession), read));
        return read;
    }
    static std::string message(const wincompat::testing::TraceFileEvent& event) {
        const auto& bytes = event.fields.at(1).data;
        return std::string(bytes.begin(), bytes.end());
    }
};

// The scrambled "Logging Mechanism" under HKLM\SOFTWARE\Varnex\Logging.
void setLoggingMechanism(DWORD value) {
    Tembra::CObfuscatedRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex\\Logging"));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDWORDValue(L"Logging Mechanism", value));
}

TEST_F(ETWSystem, ALoggingMechanismOtherThanOneGivesTheETWBackEnd) {
    struct Case {
        const char* name;
        std::optional<DWORD> mechanism; // nothing: no key at all
        bool etw;
    };
    for (const Case& c : {Case{"no key", std::nullopt, true}, Case{"0", 0u, true}, Case{"2", 2u, true},
                          Case{"7", 7u, true}, Case{"1", 1u, false}}) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex");
        if (c.mechanism)
            setLoggingMechanism(*c.mechanism);
        ETWLogging::CDefaultLogBuilder builder;
        std::unique_ptr<ETWLogging::CLoggingIf> out;
        ASSERT_TRUE(builder.BuildEx(nullptr, L"TOVA", nullptr, nullptr, 0, out, nullptr)) << c.name;
        EXPECT_EQ(c.etw, dynamic_cast<ETWLogging::CETWLogging*>(out.get()) != nullptr) << c.name;
        EXPECT_EQ(!c.etw, dynamic_cast<ETWLogging::CLogging*>(out.get()) != nullptr) << c.name;
    }
}

TEST_F(ETWSystem, ASessionEnabledBeforeTheFirstLogCallGetsItsEvents) {
    ETWLogging::LogManager manager; // built by the default builder
    manager.initialize(nullptr, L"TOVA", nullptr, nullptr, 0);
    auto* backEnd = dynamic_cast<ETWLogging::CETWLogging*>(manager.backEnd());
    ASSERT_NE(nullptr, backEnd);

    // Not registered yet: nobody to reach; the enablement waits for the provider.
    auto enabled = enableTraceProvider(kSession, kDefaultProviderGuid, 4, 0);
    ASSERT_EQ(ERROR_SUCCESS, enabled.error);
    EXPECT_EQ(0u, enabled.reached);

    EXPECT_EQ(0u, manager.logText(L"Adaptor.cpp", L"Ostrel::Adaptor::Activate", 77, 4, L"activated \u00E9"));
    EXPECT_NE(0u, backEnd->sessionHandle());
    EXPECT_EQ(0u, manager.logText(L"Adaptor.cpp", L"f", 78, 2, L"below the threshold"));

    const auto read = events();
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(kDefaultProviderGuid, read[0].provider);
    EXPECT_EQ(4, read[0].header.Class.Level);
    EXPECT_EQ(0x120000u, read[0].header.Flags);
    EXPECT_EQ(GetCurrentProcessId(), read[0].header.ProcessId);
    EXPECT_EQ("activated \xC3\xA9", message(read[0]));
    DecodedRecord record;
    ASSERT_TRUE(decodeRecord(read[0].fields.at(0).data, record));
    EXPECT_EQ(GetCurrentProcessId(), record.processId);
    EXPECT_EQ(GetCurrentThreadId(), record.threadId);
    EXPECT_EQ(u"Adaptor.cpp", record.file);
    EXPECT_EQ(u"Ostrel::Adaptor::Activate", record.function);
    EXPECT_EQ(77, record.line);
    EXPECT_EQ(u"TOVA", record.group);
    EXPECT_EQ(12u, record.messageLength); // UTF-8 bytes

    EXPECT_EQ(1u, disableTraceProvider(kSession, kDefaultProviderGuid).reached);
    EXPECT_EQ(0u, backEnd->sessionHandle());
    EXPECT_FALSE(backEnd->IsEnabled());
    manager.logText(L"Adaptor.cpp", L"f", 79, 5, L"after the disable");
    EXPECT_EQ(1u, events().size());
}

TEST_F(ETWSystem, TheControllerReachesARegisteredProvidersCallback) {
    ETWLogging::CETWLogging backEnd;
    ASSERT_EQ(0u, backEnd.Initialize(L"TOVA", nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, backEnd.EnsureStarted());
    EXPECT_FALSE(backEnd.IsLevelEnabled(1));

    EXPECT_EQ(1u, enableTraceProvider(kSession, kDefaultProviderGuid, 1, 0x8).reached);
    EXPECT_EQ(1u, backEnd.GetSeverity());
    backEnd.LogEx(1, L"a.cpp", L"f", 1, L"trace %lu", 1u);

    // A registry override under the provider key \ group, applied by the next enable request.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex\\Logging\\Provider\\TOVA",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD severity = 5;
    RegSetValueExW(key, L"Severity", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&severity), sizeof severity);
    RegCloseKey(key);
    EXPECT_EQ(1u, enableTraceProvider(kSession, kDefaultProviderGuid, 1, 0).reached);
    EXPECT_EQ(5u, backEnd.GetSeverity());
    backEnd.LogEx(4, L"a.cpp", L"f", 2, L"dropped");
    backEnd.LogEx(3, L"a.cpp", L"f", 3, L"information passes");
    backEnd.LogEx(6, L"a.cpp", L"f", 4, L"second information");

    const auto read = events();
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ("trace 1", message(read[0]));
    EXPECT_EQ(1, read[0].header.Class.Level);
    EXPECT_EQ("information passes", message(read[1]));
    EXPECT_EQ(3, read[1].header.Class.Level);
    EXPECT_EQ("second information", message(read[2]));
    EXPECT_EQ(3, read[2].header.Class.Level);

    EXPECT_EQ(0u, backEnd.Uninitialize());
    EXPECT_EQ(0u, enableTraceProvider(kSession, kDefaultProviderGuid, 2, 0).reached); // unregistered
}

} // namespace
