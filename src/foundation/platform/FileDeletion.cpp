#include "foundation/platform/FileHelpers.h"
#include "foundation/platform/FormatString.h"

#include <cwchar>

namespace Tembra {
namespace {

bool isDotName(const wchar_t* name) {
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

bool isLink(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes a folder link itself, never what it points to.
bool removeLink(const std::wstring& path) {
    return RemoveDirectoryW(path.c_str()) || DeleteFileW(path.c_str());
}

bool deleteFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return DeleteFileW(path.c_str()) != FALSE;
}

} // namespace

bool DeleteFiles(LPCWSTR pattern, bool recurse) {
    if (pattern == nullptr || *pattern == L'\0' || isDotName(pattern))
        return false;
    const std::wstring text(pattern);
    const size_t separator = text.rfind(L'\\');
    if (separator == std::wstring::npos || separator + 1 == text.size())
        return false;
    const std::wstring folder = text.substr(0, separator + 1);

    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool result = true;
    do {
        const std::wstring path = folder + found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (!recurse || isDotName(found.cFileName))
                continue;
            const bool removed =
                isLink(found.dwFileAttributes) ? removeLink(path) : RemoveDirectoryTree(path.c_str());
            if (!removed)
                result = false;
        } else if (!deleteFile(path)) {
            result = false;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return result;
}

bool RemoveDirectoryTree(LPCWSTR folder) {
    if (folder == nullptr || *folder == L'\0' || isDotName(folder) || !DirectoryExists(folder))
        return false;
    const DWORD attributes = GetFileAttributesW(folder);
    if (isLink(attributes))
        return removeLink(folder);
    std::wstring pattern;
    FormatString(pattern, L"%s\\*.*", folder);
    if (!DeleteFiles(pattern.c_str(), true))
        return false;
    SetFileAttributesW(folder, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return RemoveDirectoryW(folder) != FALSE;
}

} // namespace Tembra
