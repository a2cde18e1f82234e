// Helpers of the profile tests: a scratch INI file per test, its raw bytes, and the helper program.
#pragma once

#include "run_program.h"
#include "test_machine.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tova::test {

// C:\ProgramData\<test name>.ini, removed before the test.
class ScratchIni {
public:
    ScratchIni() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".ini";
        path_ = L"C:\\ProgramData\\" + wincompat::fromUtf8(name);
        host_ = testMachineRoot() / "drive_c" / "ProgramData" / name;
        std::filesystem::create_directories(host_.parent_path());
        std::filesystem::remove(host_);
    }

    const wchar_t* path() const { return path_.c_str(); }
    const std::filesystem::path& host() const { return host_; }

    std::string bytes() const {
        std::ifstream in(host_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void setBytes(const std::string& bytes) const {
        std::ofstream out(host_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    std::wstring path_;
    std::filesystem::path host_;
};

// Reads one value with a generous buffer.
inline std::wstring readString(const wchar_t* section, const wchar_t* key, const wchar_t* file,
                               const wchar_t* defaultValue = L"") {
    wchar_t buffer[1024];
    DWORD count = GetPrivateProfileStringW(section, key, defaultValue, buffer, 1024, file);
    return std::wstring(buffer, count);
}

// Runs the helper program profile_writer and returns its exit code.
inline DWORD runWriter(const std::vector<std::wstring>& arguments) {
    return runTestProgram("profile_writer", arguments);
}

} // namespace tova::test
