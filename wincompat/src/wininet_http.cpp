// HttpQueryInfoW: the status code of a URL handle's answer.
#include "internal/wininet_handles.h"

#include "wincompat/errors.h"
#include "wincompat/wininet.h"

#include <cstring>
#include <string>

BOOL WINAPI HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD) {
    if (bufferLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<wincompat::wininet::Transfer> transfer =
        wincompat::wininet::findTransfer(request, &error);
    if (!transfer) {
        SetLastError(error);
        return FALSE;
    }
    // Other levels (headers, dates, lengths) are not kept.
    if ((infoLevel & 0xFFFF) != HTTP_QUERY_STATUS_CODE) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    const DWORD status = transfer->statusCode();
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(buffer, &status, sizeof status);
        *bufferLength = sizeof(DWORD);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    const std::wstring text = std::to_wstring(status);
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferLength = needed - sizeof(wchar_t);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
