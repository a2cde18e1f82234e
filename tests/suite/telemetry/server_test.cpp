// The telemetry server stand-in: its installation, the record file it appends to, its argument checks and
// its failure switch.
#include "telemetry_test_helpers.h"

#include "wincompat/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using tova::test::submitDirectly;
using tova::test::TelemetryServerTest;

std::wstring readServerPath() {
    std::wstring subKey = std::wstring(L"CLSID\\") + tova::telemetry::kServerClassText + L"\\InprocServer32";
    wchar_t path[MAX_PATH] = {};
    DWORD bytes = sizeof(path);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return L"";
    RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(path), &bytes);
    RegCloseKey(key);
    return path;
}

TEST_F(TelemetryServerTest, RegistrationInstallsTheLibraryAndItsClass) {
    EXPECT_EQ(readServerPath(), tova::telemetry::kInstalledServerPath);
    EXPECT_NE(GetFileAttributesW(tova::telemetry::kInstalledServerPath), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(tova::telemetry::telemetryRecordFile(),
              wincompat::machineRoot() / "telemetry" / "records.jsonl");

    tova::telemetry::unregisterTelemetryServer();
    EXPECT_EQ(readServerPath(), L"");
    EXPECT_EQ(submitDirectly(L"", L"{}", L""), REGDB_E_CLASSNOTREG);
}

TEST_F(TelemetryServerTest, EachRecordBecomesOneUtf8Line) {
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(submitDirectly(L"", L"{\"a\":\"1\"}", L""), S_OK);
    EXPECT_EQ(submitDirectly(L"", L"{\"b\":\"\u00E9\u4E2D\U0001F600\"}", L""), S_OK);
    EXPECT_EQ(records(),
              (std::vector<std::wstring>{L"{\"a\":\"1\"}", L"{\"b\":\"\u00E9\u4E2D\U0001F600\"}"}));
    EXPECT_EQ(tova::telemetry::readTelemetryRecords()[1], "{\"b\":\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"}");
}

TEST_F(TelemetryServerTest, OnlyTheSecondTextMayHoldSomething) {
    EXPECT_EQ(submitDirectly(L"x", L"{}", L""), E_INVALIDARG);
    EXPECT_EQ(submitDirectly(L"", L"{}", L"x"), E_INVALIDARG);
    EXPECT_EQ(submitDirectly(L"", L"", L""), E_INVALIDARG);
    EXPECT_TRUE(records().empty());
}

TEST_F(TelemetryServerTest, TheFailureSwitchNamesTheResult) {
    tova::telemetry::setTelemetryServerResult(E_FAIL);
    EXPECT_EQ(submitDirectly(L"", L"{\"n\":\"1\"}", L""), E_FAIL);
    tova::telemetry::setTelemetryServerResult(static_cast<HRESULT>(0x80070005u));
    EXPECT_EQ(submitDirectly(L"", L"{\"n\":\"2\"}", L""), static_cast<HRESULT>(0x80070005u));
    EXPECT_TRUE(records().empty());

    // A result that is not negative is answered and the record kept.
    tova::telemetry::setTelemetryServerResult(S_FALSE);
    EXPECT_EQ(submitDirectly(L"", L"{\"n\":\"3\"}", L""), S_FALSE);
    tova::telemetry::clearTelemetryServerResult();
    EXPECT_EQ(submitDirectly(L"", L"{\"n\":\"4\"}", L""), S_OK);
    EXPECT_EQ(records(), (std::vector<std::wstring>{L"{\"n\":\"3\"}", L"{\"n\":\"4\"}"}));
}

TEST_F(TelemetryServerTest, LinesOfSeveralProcessesAndThreadsNeverMix) {
    constexpr int kPerWriter = 40;
    const std::wstring program =
        wincompat::toWindowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "telemetry_submit");
    std::vector<PROCESS_INFORMATION> children;
    for (int i = 0; i < 2; ++i) {
        std::wstring line =
            L"\"" + program + L"\" child" + std::to_wstring(i) + L" " + std::to_wstring(kPerWriter);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &info));
        children.push_back(info);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t] {
            std::wstring padding(2000, L'x');
            for (int i = 0; i < kPerWriter; ++i)
                submitDirectly(
                    L"", L"{\"w\":\"thread" + std::to_wstring(t) + L"\",\"p\":\"" + padding + L"\"}", L"");
        });
    for (auto& thread : threads)
        thread.join();
    for (auto& child : children) {
        ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    auto lines = records();
    ASSERT_EQ(lines.size(), size_t{4 * kPerWriter});
    for (const std::wstring& line : lines) {
        ASSERT_EQ(line.front(), L'{');
        ASSERT_EQ(line.back(), L'}');
        ASSERT_EQ(line.size(), 2022u);
    }
}

} // namespace
