// WinInet entry points: sessions and URL downloads over libcurl, synchronous only.
#include "internal/text.h"
#include "internal/wininet_handles.h"
#include "internal/wininet_transfer.h"

#include "wincompat/errors.h"
#include "wincompat/wininet.h"

#include <string>
#include <vector>

namespace {

using namespace wincompat::wininet;

std::string narrow(LPCWSTR text) {
    return text == nullptr ? std::string() : wincompat::toUtf8(text);
}

// The request header lines of InternetOpenUrlW: the length counts characters, -1 means up to the
// terminating null; lines end with CR LF.
std::vector<std::string> headerLines(LPCWSTR headers, DWORD length) {
    std::vector<std::string> lines;
    if (headers == nullptr || length == 0)
        return lines;
    const std::wstring text =
        length == static_cast<DWORD>(-1) ? std::wstring(headers) : std::wstring(headers, length);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            lines.push_back(wincompat::toUtf8(std::wstring_view(text).substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

} // namespace

HINTERNET WINAPI InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                               DWORD flags) {
    switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG:
    case INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY:
    case INTERNET_OPEN_TYPE_DIRECT:
        break;
    case INTERNET_OPEN_TYPE_PROXY:
        if (proxy == nullptr || *proxy == L'\0') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Asynchronous sessions are not emulated.
    if (flags & INTERNET_FLAG_ASYNC) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto session = std::make_shared<SessionSettings>();
    session->agent = narrow(agent);
    session->accessType = accessType;
    if (accessType == INTERNET_OPEN_TYPE_PROXY) {
        session->proxy = narrow(proxy);
        session->proxyBypass = narrow(proxyBypass);
    }
    HINTERNET handle = addSession(std::move(session));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HINTERNET WINAPI InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                  DWORD flags, DWORD_PTR) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<SessionSettings> settings = findSession(session, &error);
    if (!settings) {
        SetLastError(error);
        return nullptr;
    }
    if (url == nullptr || *url == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Transfer> transfer =
        Transfer::open(*settings, wincompat::toUtf8(url), headerLines(headers, headersLength), flags, &error);
    if (!transfer) {
        SetLastError(error);
        return nullptr;
    }
    HINTERNET handle = addTransfer(std::move(transfer));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    if (bytesRead == nullptr || (buffer == nullptr && bytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *bytesRead = 0;
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<Transfer> transfer = findTransfer(file, &error);
    if (!transfer) {
        SetLastError(error);
        return FALSE;
    }
    size_t received = 0;
    if (!transfer->read(buffer, bytesToRead, &received, &error)) {
        SetLastError(error);
        return FALSE;
    }
    *bytesRead = static_cast<DWORD>(received);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI InternetCloseHandle(HINTERNET handle) {
    if (!removeHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
