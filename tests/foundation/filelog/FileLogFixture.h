// A file back end under test, in a log folder of its own (the group is the test's name), and reading back
// what it wrote.
#pragma once

#include "test_machine.h"
#include "wincompat/testing.h"

#include "foundation/Logging/CLogging.h"
#include "foundation/config/CObfuscatedIniReader.h"
#include "foundation/platform/FileHelpers.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tova::test {

// ProgramData\Varnex\VXLOGS on the host.
inline std::filesystem::path logBaseFolder() {
    return testMachineRoot() / "drive_c" / "ProgramData" / "Varnex" / "VXLOGS";
}

// This program's file name, which names its logs.
inline std::wstring programName() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(full.rfind(L'\\') + 1);
}

// The lines of a log file (each with its line end), after checking the byte-order mark.
inline std::vector<std::wstring> readLogLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE")) << file;
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    const std::wstring text = wincompat::fromUtf16(units);
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        end = end == std::wstring::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

class FileLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        group_ = wincompat::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(logBaseFolder() / wincompat::toUtf8(group_));
        std::filesystem::remove(logBaseFolder() / "log.ini");
    }
    void TearDown() override { std::filesystem::remove(logBaseFolder() / "log.ini"); }

    const std::wstring& group() const { return group_; }
    // The log folder of a back end initialised with this test's group.
    std::filesystem::path logFolder() const {
        return logBaseFolder() / wincompat::toUtf8(group_) / wincompat::toUtf8(programName());
    }
    std::filesystem::path logFile(unsigned index, const std::wstring& host = L"") const {
        std::string digits = std::to_string(index);
        digits.insert(0, 3 - std::min<size_t>(3, digits.size()), '0');
        const std::wstring suffix = host.empty() ? L"" : L"_" + host;
        return logFolder() / (wincompat::toUtf8(programName() + suffix) + digits + ".log");
    }
    std::wstring applicationIni() const {
        return L"C:\\ProgramData\\Varnex\\VXLOGS\\" + group_ + L"\\" + programName() + L"\\log.ini";
    }
    static std::wstring globalIni() { return L"C:\\ProgramData\\Varnex\\VXLOGS\\log.ini"; }

    // Writes scrambled [Config] values into a "log.ini" (its folder made first).
    static void writeSettings(const std::wstring& ini,
                              const std::vector<std::pair<std::wstring, int>>& values) {
        Tembra::CreateDirectoryTree(ini.substr(0, ini.rfind(L'\\')).c_str());
        Tembra::CObfuscatedIniReader reader;
        reader.Load(ini);
        for (const auto& [key, value] : values)
            ASSERT_TRUE(reader.SetInt(L"Config", key, value)) << wincompat::toUtf8(key);
    }
    // A [Config] value of a "log.ini"; nothing when it has none.
    static std::optional<int> readSetting(const std::wstring& ini, const std::wstring& key) {
        Tembra::CObfuscatedIniReader reader;
        reader.Load(ini);
        int value = 0;
        return reader.GetInt(L"Config", key, value) ? std::optional<int>(value) : std::nullopt;
    }

    // A back end initialised with this test's group, no host and the own module (no process name part).
    std::unique_ptr<ETWLogging::CLogging> makeBackEnd(HMODULE module = ownModule(),
                                                      const wchar_t* host = nullptr) {
        auto backEnd = std::make_unique<ETWLogging::CLogging>();
        EXPECT_EQ(backEnd->Initialize(group_.c_str(), module, host, nullptr), 0u);
        return backEnd;
    }
    static HMODULE ownModule() {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&programName), &module);
        return module;
    }

private:
    std::wstring group_;
};

} // namespace tova::test
