#include "foundation/platform/PathAPI.h"

#include "foundation/platform/FileHelpers.h"

#include <fstream>
#include <ios>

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

bool PathAPI::readFileToString(const std::wstring& path, std::wstring& text) {
    std::wifstream stream;
    _wopen_stream(stream, path.c_str(), std::ios_base::in, _SH_DENYNO);
    if (!stream.is_open())
        return false;
    stream.seekg(0, std::ios_base::end);
    const std::streamoff length = stream.tellg();
    // Text mode may read fewer characters than the file's length; the rest stays NUL.
    text.assign(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
    stream.seekg(0, std::ios_base::beg);
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    stream.close();
    return true;
}

bool PathAPI::writeStringToFile(const std::wstring& path, const std::wstring& text) {
    std::wofstream stream;
    _wopen_stream(stream, path.c_str(), std::ios_base::out | std::ios_base::trunc, _SH_DENYNO);
    if (!stream.is_open())
        return false;
    stream << text.c_str() << L'\n';
    stream.flush();
    stream.close();
    return true;
}

} // namespace Ostrel
