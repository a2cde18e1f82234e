// Path texts: the current folder, full and long path names, the temporary folder, the file-name part,
// and the change-notification calls this machine does not offer.
#include "internal/fs.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The Windows rule for a text handed out in a caller's buffer: the length without the terminator when it
// fits, else the size needed with the terminator and nothing written.
DWORD copyOut(const std::wstring& text, DWORD size, LPWSTR buffer) {
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = L'\0';
    return static_cast<DWORD>(text.size());
}

} // namespace

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    std::vector<char> host(512);
    while (!getcwd(host.data(), host.size())) {
        if (errno != ERANGE) {
            SetLastError(wincompat::win32ErrorFromErrno(errno));
            return 0;
        }
        host.resize(host.size() * 2);
    }
    return copyOut(wincompat::toWindowsPath(fs::path(host.data())), size, buffer);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) {
    const wincompat::MappedPath mapped = wincompat::mapPath(path);
    if (!mapped) {
        SetLastError(mapped.error);
        return FALSE;
    }
    if (chdir(mapped.host.c_str()) != 0) {
        const int error = errno;
        SetLastError(error == ENOTDIR && fs::exists(mapped.host)
                         ? ERROR_DIRECTORY
                         : wincompat::win32ErrorFor(error, mapped.host));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto full = wincompat::fullWindowsPath(path);
    if (!full) {
        SetLastError(*path ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD result = copyOut(*full, size, buffer);
    if (filePart && result < size && buffer) {
        const auto slash = full->find_last_of(L'\\');
        *filePart = slash + 1 < full->size() ? buffer + slash + 1 : nullptr;
    }
    return result;
}

DWORD WINAPI GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
    // This machine has no short (8.3) names: an existing path is its own long form.
    if (!shortPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (GetFileAttributesW(shortPath) == INVALID_FILE_ATTRIBUTES)
        return 0;
    return copyOut(std::wstring(shortPath), size, longPath);
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) {
    // The user's temporary folder of the machine (Windows takes it from TMP / TEMP, which point there).
    const std::wstring user = wincompat::machineDescription().user;
    const std::wstring path = L"C:\\Users\\" + user + L"\\AppData\\Local\\Temp\\";
    if (const auto host = wincompat::toHostPath(path)) {
        std::error_code ignored;
        fs::create_directories(*host, ignored);
    }
    return copyOut(path, size, buffer);
}

LPWSTR WINAPI PathFindFileNameW(LPCWSTR path) {
    if (!path)
        return nullptr;
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; ++p) {
        const bool separator = *p == L'\\' || *p == L'/' || *p == L':';
        if (separator && p[1] && p[1] != L'\\' && p[1] != L'/')
            name = p + 1;
    }
    return const_cast<LPWSTR>(name);
}

BOOL WINAPI ReadDirectoryChangesW(HANDLE, LPVOID, DWORD, BOOL, DWORD, LPDWORD, LPOVERLAPPED,
                                  LPOVERLAPPED_COMPLETION_ROUTINE) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CancelIoEx(HANDLE, LPOVERLAPPED) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
