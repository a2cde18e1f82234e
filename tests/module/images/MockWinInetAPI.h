// A WinInet wrapper whose every call is a mock.
#pragma once

#include "module/Common/WinInetAPI.h"

#include <gmock/gmock.h>

namespace tova::test {

class MockWinInetAPI : public Dravik::WinInetAPI {
public:
    MOCK_METHOD(HINTERNET, internetOpen, (LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD), (override));
    MOCK_METHOD(HINTERNET, internetOpenUrl, (HINTERNET, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD_PTR),
                (override));
    MOCK_METHOD(BOOL, internetReadFile, (HINTERNET, LPVOID, DWORD, LPDWORD), (override));
    MOCK_METHOD(BOOL, internetCloseHandle, (HINTERNET), (override));
    MOCK_METHOD(errno_t, openFile, (FILE**, LPCWSTR, LPCWSTR), (override));
    MOCK_METHOD(int, closeFile, (FILE*), (override));
    MOCK_METHOD(size_t, writeFile, (const void*, size_t, size_t, FILE*), (override));
    MOCK_METHOD(BOOL, closeHandle, (HANDLE), (override));
    MOCK_METHOD(DWORD, getLastError, (), (override));
    MOCK_METHOD(bool, createDirectoryTree, (LPCWSTR), (override));
    MOCK_METHOD(BOOL, deleteFile, (LPCWSTR), (override));
    MOCK_METHOD(bool, fileExists, (LPCWSTR), (override));
    MOCK_METHOD(bool, directoryExists, (LPCWSTR), (override));
    MOCK_METHOD(BOOL, httpQueryInfo, (HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD), (override));
};

} // namespace tova::test
