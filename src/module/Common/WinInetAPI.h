// The WinInet and file calls of the image loader behind a replaceable object.
#pragma once

#include "wincompat/windows.h"
#include "wincompat/wininet.h"

#include <cstddef>
#include <cstdio>

namespace Dravik {

// Each operation forwards its arguments unchanged to one platform call and returns its result.
class WinInetAPI {
public:
    WinInetAPI() = default;
    WinInetAPI(const WinInetAPI&) = delete;
    WinInetAPI& operator=(const WinInetAPI&) = delete;
    virtual ~WinInetAPI() = default;

    // InternetOpenW.
    virtual HINTERNET internetOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                                   DWORD flags);
    // InternetOpenUrlW.
    virtual HINTERNET internetOpenUrl(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                      DWORD flags, DWORD_PTR context);
    // InternetReadFile.
    virtual BOOL internetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
    // InternetCloseHandle.
    virtual BOOL internetCloseHandle(HINTERNET handle);
    // _wfopen_s: 0 on success, else its error number.
    virtual errno_t openFile(FILE** file, LPCWSTR path, LPCWSTR mode);
    // fclose.
    virtual int closeFile(FILE* file);
    // fwrite: the number of items written.
    virtual size_t writeFile(const void* buffer, size_t itemSize, size_t itemCount, FILE* file);
    // CloseHandle.
    virtual BOOL closeHandle(HANDLE handle);
    // GetLastError.
    virtual DWORD getLastError();
    // Tembra::CreateDirectoryTree: true also when the folder exists.
    virtual bool createDirectoryTree(LPCWSTR path);
    // DeleteFileW.
    virtual BOOL deleteFile(LPCWSTR path);
    // Tembra::FileExists.
    virtual bool fileExists(LPCWSTR path);
    // Tembra::DirectoryExists.
    virtual bool directoryExists(LPCWSTR path);
    // HttpQueryInfoW.
    virtual BOOL httpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                               LPDWORD index);
};

} // namespace Dravik
