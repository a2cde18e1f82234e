// A scratch key per test, HKLM\SOFTWARE\TovaTests\<suite>.<test>, made fresh and removed afterwards, with
// raw reads and writes that bypass the key wrappers.
#pragma once

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tova::test {

class RegistryTestKey {
public:
    RegistryTestKey() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        path_ = L"SOFTWARE\\TovaTests\\" + std::wstring(name.begin(), name.end());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    ~RegistryTestKey() {
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
    }
    RegistryTestKey(const RegistryTestKey&) = delete;
    RegistryTestKey& operator=(const RegistryTestKey&) = delete;

    HKEY get() const { return key_; }
    const std::wstring& path() const { return path_; }
    std::wstring sub(const std::wstring& name) const { return path_ + L"\\" + name; }

    LSTATUS setRaw(const wchar_t* name, DWORD type, const void* data, DWORD bytes) const {
        return RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), bytes);
    }
    LSTATUS setString(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) const {
        return setRaw(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    LSTATUS setDword(const wchar_t* name, DWORD value) const {
        return setRaw(name, REG_DWORD, &value, sizeof value);
    }
    // The stored bytes of a value and their type; empty with type REG_NONE when it cannot be read.
    std::vector<BYTE> raw(const wchar_t* name, DWORD* type = nullptr) const {
        DWORD size = 0;
        DWORD storedType = REG_NONE;
        if (RegQueryValueExW(key_, name, nullptr, &storedType, nullptr, &size) != ERROR_SUCCESS)
            return {};
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key_, name, nullptr, &storedType, data.data(), &size) != ERROR_SUCCESS)
            return {};
        data.resize(size);
        if (type != nullptr)
            *type = storedType;
        return data;
    }
    bool keyExists(const std::wstring& path, REGSAM access = KEY_READ) const {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

} // namespace tova::test
