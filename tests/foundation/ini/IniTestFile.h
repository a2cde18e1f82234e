// A scratch INI file per test under C:\ProgramData, with its raw text.
#pragma once

#include "test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace tova::test {

class IniTestFile {
public:
    IniTestFile() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".ini";
        path_ = L"C:\\ProgramData\\" + std::wstring(name.begin(), name.end());
        host_ = testMachineRoot() / "drive_c" / "ProgramData" / name;
        std::filesystem::create_directories(host_.parent_path());
        std::filesystem::remove(host_);
    }

    const std::wstring& path() const { return path_; }
    const std::filesystem::path& host() const { return host_; }
    bool exists() const { return std::filesystem::exists(host_); }

    std::string text() const {
        std::ifstream in(host_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void setText(const std::string& text) const {
        std::ofstream out(host_, std::ios::binary | std::ios::trunc);
        out << text;
    }

private:
    std::wstring path_;
    std::filesystem::path host_;
};

// The value of the first line "key=..." of text, without its line end; nothing when there is none.
inline std::optional<std::string> lineValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// text with the first line "key=..." given the value.
inline std::string withLineValue(const std::string& text, const std::string& key, const std::string& value) {
    const size_t at = text.starts_with(key + "=") ? 0 : text.find("\n" + key + "=") + 1;
    const size_t from = at + key.size() + 1;
    return text.substr(0, from) + value + text.substr(text.find_first_of("\r\n", from));
}

} // namespace tova::test
