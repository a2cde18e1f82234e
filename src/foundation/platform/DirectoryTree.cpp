#include "foundation/platform/FileHelpers.h"

#include <string_view>

namespace Tembra {
namespace {

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";

// The absolute form of a path that CreateDirectoryTree takes.
std::wstring makeAbsolute(const std::wstring& path) {
    if (path.starts_with(kLongPathPrefix))
        return path;
    const std::wstring current = GetCurrentDirectoryPath();
    const std::wstring drive = current.substr(0, 2);
    if (path.find(L'\\') == std::wstring::npos)
        return current + L"\\" + path;
    if (path.front() == L'\\')
        return drive + path;
    if (path.size() > 1 && path[1] == L':')
        return path;
    return drive + L"\\" + path;
}

} // namespace

bool CreateDirectoryTree(LPCWSTR path, DWORD* error) {
    DWORD code = ERROR_SUCCESS;
    if (path == nullptr || *path == L'\0') {
        code = ERROR_INVALID_PARAMETER;
    } else if (DirectoryExists(path)) {
        code = ERROR_ALREADY_EXISTS;
    } else {
        code = CreateDirectoryRecursive(makeAbsolute(path));
    }
    if (error != nullptr)
        *error = code;
    return code == ERROR_SUCCESS || code == ERROR_ALREADY_EXISTS;
}

DWORD CreateDirectoryRecursive(const std::wstring& path) {
    if (DirectoryExists(path.c_str()))
        return ERROR_SUCCESS;
    const bool prefixed = path.starts_with(kLongPathPrefix);
    const std::wstring_view rest = std::wstring_view(path).substr(prefixed ? kLongPathPrefix.size() : 0);
    const size_t first = rest.find(L'\\');
    if (first == std::wstring_view::npos)
        return ERROR_SUCCESS;
    const size_t last = rest.rfind(L'\\');
    if (first != last) {
        std::wstring parent(prefixed ? kLongPathPrefix : std::wstring_view());
        parent += rest.substr(0, last);
        const DWORD code = CreateDirectoryRecursive(parent);
        if (code != ERROR_SUCCESS)
            return code;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        return code == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : code;
    }
    return ERROR_SUCCESS;
}

} // namespace Tembra
