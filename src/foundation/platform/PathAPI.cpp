#include "foundation/platform/PathAPI.h"

#include "foundation/platform/FileHelpers.h"

#include "wincompat/share.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Ostrel {

bool PathAPI::fileExists(const std::wstring& path) {
    return Tembra::FileExists(path.c_str());
}

bool PathAPI::directoryExists(const std::wstring& path) {
    return Tembra::DirectoryExists(path.c_str());
}

bool PathAPI::isRegularFile(const std::wstring& path) {
    return Tembra::IsRegularFile(path.c_str());
}

bool PathAPI::deleteFiles(const std::wstring& pattern, bool recursive) {
    return Tembra::DeleteFiles(pattern.c_str(), recursive);
}

bool PathAPI::createDirectoryTree(const std::wstring& path) {
    return Tembra::CreateDirectoryTree(path.c_str());
}

bool PathAPI::removeDirectoryTree(const std::wstring& path) {
    return Tembra::RemoveDirectoryTree(path.c_str());
}

HANDLE PathAPI::createFile(LPCWSTR path, DWORD access, DWORD shareMode,
                           LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                           DWORD flagsAndAttributes, HANDLE templateFile) {
    return ::CreateFileW(path, access, shareMode, securityAttributes, creationDisposition, flagsAndAttributes,
                         templateFile);
}

BOOL PathAPI::moveFile(LPCWSTR from, LPCWSTR to) {
    return ::MoveFileW(from, to);
}

BOOL PathAPI::deleteFile(LPCWSTR path) {
    return ::DeleteFileW(path);
}

BOOL PathAPI::readDirectoryChanges(HANDLE directory, LPVOID buffer, DWORD bufferLength, BOOL watchSubtree,
                                   DWORD notifyFilter, LPDWORD bytesReturned, LPOVERLAPPED overlapped,
                                   LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine) {
    return ::ReadDirectoryChangesW(directory, buffer, bufferLength, watchSubtree, notifyFilter, bytesReturned,
                                   overlapped, completionRoutine);
}

LPWSTR PathAPI::findFileName(LPCWSTR path) {
    return ::PathFindFileNameW(path);
}

DWORD PathAPI::getLongPathName(LPCWSTR shortPath, LPWSTR longPath, DWORD characters) {
    return ::GetLongPathNameW(shortPath, longPath, characters);
}

DWORD PathAPI::sleepEx(DWORD milliseconds, BOOL alertable) {
    return ::SleepEx(milliseconds, alertable);
}

BOOL PathAPI::cancelIoEx(HANDLE handle, LPOVERLAPPED overlapped) {
    return ::CancelIoEx(handle, overlapped);
}

BOOL PathAPI::closeHandle(HANDLE handle) {
    return ::CloseHandle(handle);
}

HANDLE PathAPI::findFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW findData) {
    return ::FindFirstFileW(pattern, findData);
}

BOOL PathAPI::findNextFile(HANDLE findHandle, LPWIN32_FIND_DATAW findData) {
    return ::FindNextFileW(findHandle, findData);
}

BOOL PathAPI::findClose(HANDLE findHandle) {
    return ::FindClose(findHandle);
}

DWORD PathAPI::getLastError() {
    return ::GetLastError();
}

// Both open the file in text mode with sharing allowed and convert as a wide file stream of the Windows
// runtime does in its default ("C") locale: one byte is one character, and a character above 255 cannot
// be written.
bool PathAPI::readFileToString(const std::wstring& path, std::wstring& text) {
    FILE* file = ::_wfsopen(path.c_str(), L"r", _SH_DENYNO);
    if (file == nullptr)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::vector<unsigned char> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    std::fseek(file, 0, SEEK_SET);
    // Text mode reads each CR LF as one LF, so fewer bytes than the file's length; the rest stays NUL.
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    text.assign(bytes.size(), L'\0');
    std::copy_n(bytes.begin(), read, text.begin());
    return true;
}

bool PathAPI::writeStringToFile(const std::wstring& path, const std::wstring& text) {
    FILE* file = ::_wfsopen(path.c_str(), L"w", _SH_DENYNO);
    if (file == nullptr)
        return false;
    // The text up to its first NUL, then a line end; the writing stops at a character that does not fit.
    std::string bytes;
    bool whole = true;
    for (const wchar_t c : std::wstring_view(text.c_str())) {
        if (static_cast<std::make_unsigned_t<wchar_t>>(c) > 0xFF) {
            whole = false;
            break;
        }
        bytes += static_cast<char>(c);
    }
    if (whole)
        bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return true;
}

} // namespace Ostrel
