// Terminal-services session calls of the platform behind a replaceable object.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel {

// Each operation forwards its arguments unchanged to one platform call and returns its result.
class WTSAPI {
public:
    WTSAPI() = default;
    WTSAPI(const WTSAPI&) = delete;
    WTSAPI& operator=(const WTSAPI&) = delete;
    virtual ~WTSAPI() = default;

    virtual BOOL wtsQueryUserToken(ULONG sessionId, PHANDLE token);
    virtual HANDLE wtsOpenServer(LPWSTR serverName);
    virtual BOOL wtsEnumerateSessions(HANDLE server, DWORD reserved, DWORD version,
                                      PWTS_SESSION_INFOW* sessionInfo, DWORD* count);
    virtual DWORD wtsGetActiveConsoleSessionId();
    virtual void wtsFreeMemory(PVOID memory);
    virtual DWORD getLastError();
    virtual BOOL wtsQuerySessionInformation(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass,
                                            LPWSTR* buffer, DWORD* bytesReturned);
};

} // namespace Ostrel
