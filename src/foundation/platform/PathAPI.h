// File-system calls of the platform and the file helpers behind a replaceable object.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace Ostrel {

// Each operation forwards its arguments unchanged to one platform call or file helper and returns its
// result; readFileToString and writeStringToFile move a whole text through a text-mode file.
class PathAPI {
public:
    PathAPI() = default;
    PathAPI(const PathAPI&) = delete;
    PathAPI& operator=(const PathAPI&) = delete;
    virtual ~PathAPI() = default;

    virtual bool fileExists(const std::wstring& path);
    virtual bool directoryExists(const std::wstring& path);
    virtual bool isRegularFile(const std::wstring& path);
    virtual bool deleteFiles(const std::wstring& pattern, bool recursive);
    virtual bool createDirectoryTree(const std::wstring& path);
    virtual bool removeDirectoryTree(const std::wstring& path);
    virtual HANDLE createFile(LPCWSTR path, DWORD access, DWORD shareMode,
                              LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                              DWORD flagsAndAttributes, HANDLE templateFile);
    virtual BOOL moveFile(LPCWSTR from, LPCWSTR to);
    virtual BOOL deleteFile(LPCWSTR path);
    virtual BOOL readDirectoryChanges(HANDLE directory, LPVOID buffer, DWORD bufferLength, BOOL watchSubtree,
                                      DWORD notifyFilter, LPDWORD bytesReturned, LPOVERLAPPED overlapped,
                                      LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine);
    // A pointer into path.
    virtual LPWSTR findFileName(LPCWSTR path);
    virtual DWORD getLongPathName(LPCWSTR shortPath, LPWSTR longPath, DWORD characters);
    virtual DWORD sleepEx(DWORD milliseconds, BOOL alertable);
    virtual BOOL cancelIoEx(HANDLE handle, LPOVERLAPPED overlapped);
    virtual BOOL closeHandle(HANDLE handle);
    virtual HANDLE findFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW findData);
    virtual BOOL findNextFile(HANDLE findHandle, LPWIN32_FIND_DATAW findData);
    virtual BOOL findClose(HANDLE findHandle);
    virtual DWORD getLastError();
    // The whole file as wide text (text mode, shared); false, text unchanged, when it cannot be opened.
    virtual bool readFileToString(const std::wstring& path, std::wstring& text);
    // Replaces the file's content with text up to its first NUL and a line end; false when it cannot be
    // opened.
    virtual bool writeStringToFile(const std::wstring& path, const std::wstring& text);
};

} // namespace Ostrel
