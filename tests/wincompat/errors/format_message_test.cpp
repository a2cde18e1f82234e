// FormatMessageW over the system message table, and the local heap.
#include "wincompat/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring systemText(DWORD code, DWORD flags = 0) {
    wchar_t buffer[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | flags, nullptr, code, 0, buffer, 1024, nullptr);
    return n == 0 ? L"<failed>" : std::wstring(buffer, n);
}

TEST(FormatMessage, SystemTextsEndWithLineBreak) {
    EXPECT_EQ(systemText(ERROR_SUCCESS), L"The operation completed successfully.\r\n");
    EXPECT_EQ(systemText(ERROR_FILE_NOT_FOUND), L"The system cannot find the file specified.\r\n");
    EXPECT_EQ(systemText(ERROR_ACCESS_DENIED), L"Access is denied.\r\n");
    EXPECT_EQ(systemText(ERROR_INVALID_PARAMETER), L"The parameter is incorrect.\r\n");
    EXPECT_EQ(systemText(ERROR_ALREADY_EXISTS), L"Cannot create a file when that file already exists.\r\n");
    EXPECT_EQ(systemText(ERROR_FUNCTION_FAILED), L"Function failed during execution.\r\n");
    EXPECT_EQ(systemText(ERROR_INVALID_STATE),
              L"The group or resource is not in the correct state to perform the requested operation.\r\n");
    EXPECT_EQ(systemText(static_cast<DWORD>(E_ACCESSDENIED)), L"Access is denied.\r\n");
    EXPECT_EQ(systemText(static_cast<DWORD>(E_FAIL)), L"Unspecified error\r\n");
}

TEST(FormatMessage, EveryCodeOfTheSystemHasAText) {
    for (DWORD code : {0, 2, 3, 5, 6, 8, 13, 14, 87, 120, 122, 183, 234, 259, 1627, 5023}) {
        std::wstring text = systemText(code);
        EXPECT_GT(text.size(), 3u) << code;
        EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << code;
    }
}

TEST(FormatMessage, UnknownCodeFailsWithMessageNotFound) {
    wchar_t buffer[64] = L"untouched";
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 6000, 0, buffer, 64, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
    EXPECT_STREQ(buffer, L"untouched");
}

TEST(FormatMessage, BufferTooSmall) {
    wchar_t buffer[29];
    // "The parameter is incorrect.\r\n" is 29 characters: the terminator does not fit.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 87, 0, buffer, 29, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    wchar_t exact[30];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 87, 0, exact, 30, nullptr), 29u);
}

TEST(FormatMessage, AllocatedBufferIsFreedWithLocalFree) {
    LPWSTR text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, ERROR_ACCESS_DENIED, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, 19u);
    EXPECT_STREQ(text, L"Access is denied.\r\n");
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(FormatMessage, Inserts) {
    EXPECT_EQ(systemText(ERROR_BAD_EXE_FORMAT, FORMAT_MESSAGE_IGNORE_INSERTS),
              L"%1 is not a valid Win32 application.\r\n");
    // Inserts without arguments cannot be served.
    EXPECT_EQ(systemText(ERROR_BAD_EXE_FORMAT), L"<failed>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(L"tool.exe")};
    wchar_t buffer[128];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
                             ERROR_BAD_EXE_FORMAT, 0, buffer, 128, reinterpret_cast<va_list*>(arguments));
    EXPECT_EQ(std::wstring(buffer, n), L"tool.exe is not a valid Win32 application.\r\n");
}

std::wstring withArguments(DWORD code, ...) {
    va_list args;
    va_start(args, code);
    wchar_t buffer[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer, 256, &args);
    va_end(args);
    return std::wstring(buffer, n);
}

TEST(FormatMessage, InsertsFromArgumentList) {
    EXPECT_EQ(
        withArguments(ERROR_MR_MID_NOT_FOUND, L"1770", L"System"),
        L"The system cannot find message text for message number 0x1770 in the message file for System.\r\n");
}

TEST(FormatMessage, LineWidth) {
    EXPECT_EQ(systemText(ERROR_ACCESS_DENIED, FORMAT_MESSAGE_MAX_WIDTH_MASK), L"Access is denied. ");
    EXPECT_EQ(systemText(ERROR_FILE_NOT_FOUND, 20), L"The system cannot\r\nfind the file\r\nspecified.\r\n");
}

TEST(FormatMessage, UnservedRequests) {
    wchar_t buffer[64];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0x0407, buffer, 64, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, nullptr, 64, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"text", 0, 0, buffer, 64, nullptr), 0u);
}

TEST(LocalHeap, ZeroInitialisedBlocks) {
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    void* empty = LocalAlloc(LMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr);
    LocalFree(empty);
}

} // namespace
