#include "module/Common/WinInetAPI.h"

#include "foundation/platform/FileHelpers.h"

namespace Dravik {

HINTERNET WinInetAPI::internetOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                                   DWORD flags) {
    return ::InternetOpenW(agent, accessType, proxy, proxyBypass, flags);
}

HINTERNET WinInetAPI::internetOpenUrl(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                      DWORD flags, DWORD_PTR context) {
    return ::InternetOpenUrlW(session, url, headers, headersLength, flags, context);
}

BOOL WinInetAPI::internetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    return ::InternetReadFile(file, buffer, bytesToRead, bytesRead);
}

BOOL WinInetAPI::internetCloseHandle(HINTERNET handle) {
    return ::InternetCloseHandle(handle);
}

errno_t WinInetAPI::openFile(FILE** file, LPCWSTR path, LPCWSTR mode) {
    return ::_wfopen_s(file, path, mode);
}

int WinInetAPI::closeFile(FILE* file) {
    return ::fclose(file);
}

size_t WinInetAPI::writeFile(const void* buffer, size_t itemSize, size_t itemCount, FILE* file) {
    return ::fwrite(buffer, itemSize, itemCount, file);
}

BOOL WinInetAPI::closeHandle(HANDLE handle) {
    return ::CloseHandle(handle);
}

DWORD WinInetAPI::getLastError() {
    return ::GetLastError();
}

bool WinInetAPI::createDirectoryTree(LPCWSTR path) {
    return Tembra::CreateDirectoryTree(path);
}

BOOL WinInetAPI::deleteFile(LPCWSTR path) {
    return ::DeleteFileW(path);
}

bool WinInetAPI::fileExists(LPCWSTR path) {
    return Tembra::FileExists(path);
}

bool WinInetAPI::directoryExists(LPCWSTR path) {
    return Tembra::DirectoryExists(path);
}

BOOL WinInetAPI::httpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                               LPDWORD index) {
    return ::HttpQueryInfoW(request, infoLevel, buffer, bufferLength, index);
}

} // namespace Dravik
