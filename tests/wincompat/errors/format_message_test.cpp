// FormatMessageW over the system message table, and the local heap.
#include "wincompat/combaseapi.h"
#include "wincompat/errors.h"
#include "wincompat/oletypelib.h"
#include "wincompat/winuser.h"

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

TEST(FormatMessage, CodesThatThisPlatformReturnsHaveTheirTexts) {
    struct Case {
        DWORD code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {ERROR_NOT_SAME_DEVICE, L"The system cannot move the file to a different disk drive."},
        {158, L"The segment is already unlocked."}, // ERROR_NOT_LOCKED
        {1016,                                      // ERROR_REGISTRY_IO_FAILED
         L"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, "
         L"or write out, or flush, one of the files that contain the system's image of the registry."},
        {ERROR_KEY_DELETED,
         L"Illegal operation attempted on a registry key that has been marked for deletion."},
        {1062, L"The service has not been started."}, // ERROR_SERVICE_NOT_ACTIVE
        {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle."},
        {ERROR_INVALID_THREAD_ID, L"Invalid thread identifier."},
        {ERROR_OLD_WIN_VERSION, L"The specified program requires a newer version of Windows."},
        {ERROR_MR_MID_NOT_FOUND,
         L"The system cannot find message text for message number 0x%1 in the message file for %2."},
        {0x80070490u, L"Element not found."},                // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
        {0x80070426u, L"The service has not been started."}, // HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE)
        {static_cast<DWORD>(E_NOTIMPL), L"Not implemented"},
        {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported"},
        {static_cast<DWORD>(E_POINTER), L"Invalid pointer"},
        {static_cast<DWORD>(E_HANDLE), L"The handle is invalid."},
        {static_cast<DWORD>(E_OUTOFMEMORY),
         L"Not enough memory resources are available to complete this operation."},
        {static_cast<DWORD>(E_INVALIDARG), L"The parameter is incorrect."},
        {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure"},
        {static_cast<DWORD>(RPC_E_CHANGED_MODE), L"Cannot change thread mode after it is set."},
        {static_cast<DWORD>(RPC_E_DISCONNECTED), L"The object invoked has disconnected from its clients."},
        {static_cast<DWORD>(RPC_E_SERVER_DIED_DNE), L"The callee (server [not server application]) is not "
                                                    L"available and disappeared; all connections are "
                                                    L"invalid. The call did not execute."},
        {RPC_S_SERVER_UNAVAILABLE, L"The RPC server is unavailable."},
        {static_cast<DWORD>(REGDB_E_CLASSNOTREG), L"Class not registered"},
        {static_cast<DWORD>(CLASS_E_NOAGGREGATION),
         L"Class does not support aggregation (or class object is remote)"},
        {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), L"ClassFactory cannot supply requested class"},
        {static_cast<DWORD>(CO_E_NOTINITIALIZED), L"CoInitialize has not been called."},
        {static_cast<DWORD>(CO_E_CLASSSTRING), L"Invalid class string"},
        {static_cast<DWORD>(CO_E_OBJNOTREG), L"Object is not registered"},
        {static_cast<DWORD>(CO_E_SERVER_EXEC_FAILURE), L"Server execution failed"},
        {static_cast<DWORD>(CO_E_SERVER_STOPPING), L"Object server is stopping when OLE service contacts it"},
        {static_cast<DWORD>(TYPE_E_REGISTRYACCESS), L"Error accessing the OLE registry."},
        {static_cast<DWORD>(TYPE_E_INVALIDSTATE),
         L"Invalid forward reference, or reference to uncompiled type."},
        {static_cast<DWORD>(TYPE_E_ELEMENTNOTFOUND), L"Element not found."},
        {static_cast<DWORD>(TYPE_E_CANTLOADLIBRARY), L"Error loading type library/DLL."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(systemText(c.code, FORMAT_MESSAGE_IGNORE_INSERTS), std::wstring(c.text) + L"\r\n")
            << std::hex << c.code;
}

TEST(FormatMessage, InternetCodesHaveNoSystemText) {
    // Their texts are in the internet library's own message table, not the system's.
    wchar_t buffer[64];
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 12002, 0, buffer, 64, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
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
