// GoogleMock substitutes of the library loader's collaborators, and a fixture that records log lines.
#pragma once

#include "foundation/config/CRegKey.h"
#include "foundation/config/PathHelpers.h"
#include "foundation/dll/DllLoader.h"
#include "foundation/dll/PathSearch.h"
#include "foundation/platform/FileVersionInfo.h"
#include "foundation/platform/PathAPI.h"
#include "foundation/wrappers/DllAPI.h"

#include "logging/LogCapture.h"

#include "wincompat/windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tova::test {

class DllAPIMock : public Ostrel::DllAPI {
public:
    MOCK_METHOD(bool, loadLibrary, (const wchar_t*, HMODULE*), (override));
    MOCK_METHOD(FARPROC, getProcAddress, (HMODULE, const char*), (override));
    MOCK_METHOD(bool, freeLibrary, (HMODULE), (override));
    MOCK_METHOD(bool, getModuleHandleEx, (DWORD, const wchar_t*, HMODULE*), (override));
};

class DllLoaderMock : public Ostrel::DllLoader {
public:
    MOCK_METHOD(bool, loadDLL, (const std::wstring&, HMODULE*), (override));
    MOCK_METHOD(FARPROC, getProcAddress, (HMODULE, const char*), (override));
    MOCK_METHOD(bool, freeDLL, (HMODULE), (override));
};

class PathAPIMock : public Ostrel::PathAPI {
public:
    MOCK_METHOD(bool, fileExists, (const std::wstring&), (override));
};

class PathHelpersMock : public Ostrel::PathHelpers {
public:
    MOCK_METHOD(bool, expand, (std::wstring&), (override));
};

class PathSearchMock : public Ostrel::PathSearch {
public:
    MOCK_METHOD(std::vector<std::wstring>, getSearchPaths, (), (override));
    MOCK_METHOD(void, addSearchPaths, (const std::vector<std::wstring>&), (override));
    MOCK_METHOD(void, addSearchPath, (const wchar_t*), (override));
    MOCK_METHOD(void, addSearchPath, (const std::wstring&), (override));
    MOCK_METHOD(bool, findFilePath, (const std::wstring&, std::wstring&), (override));
    MOCK_METHOD(bool, checkIfExists, (const std::wstring&), (override));
};

class FileVersionInfoMock : public Tembra::FileVersionInfo {
public:
    MOCK_METHOD(bool, Load, (const std::wstring&), (override));
    MOCK_METHOD(std::wstring, GetString, (const std::wstring&), (override));
};

class RegKeyMock : public Tembra::CRegKey {
public:
    MOCK_METHOD(LONG, Open, (HKEY, LPCWSTR, REGSAM), (override));
    MOCK_METHOD(LONG, QueryStringValueToString, (LPCWSTR, std::wstring&), (override));
};

// An address that stands for an export.
inline FARPROC fakeExport(std::uintptr_t value) {
    return reinterpret_cast<FARPROC>(value);
}

// Records every log line of the test (the capture is installed before anything of this process logs).
class LoggedTest : public testing::Test {
protected:
    LogCapture& capture = LogCapture::install();

    void SetUp() override { capture.take(); }

    // True when a line at level holds text.
    bool logged(unsigned level, const std::wstring& text) {
        return LogCapture::contains(lines(), level, text);
    }
    // Every line so far, with the source and function it names.
    const std::vector<LogRecord>& lines() {
        for (LogRecord& line : capture.take())
            m_lines.push_back(std::move(line));
        return m_lines;
    }

private:
    std::vector<LogRecord> m_lines;
};

} // namespace tova::test
