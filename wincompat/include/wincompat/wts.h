// Terminal-services sessions, answered from the machine's session table.
#pragma once

#include "wincompat/types.h"

#define WTS_CURRENT_SERVER_HANDLE (static_cast<HANDLE>(nullptr))
#define WTS_CURRENT_SESSION (static_cast<DWORD>(-1))

enum WTS_CONNECTSTATE_CLASS {
    WTSActive,
    WTSConnected,
    WTSConnectQuery,
    WTSShadow,
    WTSDisconnected,
    WTSIdle,
    WTSListen,
    WTSReset,
    WTSDown,
    WTSInit
};

struct WTS_SESSION_INFOW {
    DWORD SessionId;
    LPWSTR pWinStationName;
    WTS_CONNECTSTATE_CLASS State;
};
using PWTS_SESSION_INFOW = WTS_SESSION_INFOW*;

enum WTS_INFO_CLASS {
    WTSInitialProgram,
    WTSApplicationName,
    WTSWorkingDirectory,
    WTSOEMId,
    WTSSessionId,
    WTSUserName,
    WTSWinStationName,
    WTSDomainName,
    WTSConnectState,
};

HANDLE WINAPI WTSOpenServerW(LPWSTR serverName);
// Sessions in table order; one block freed with WTSFreeMemory.
BOOL WINAPI WTSEnumerateSessionsW(HANDLE server, DWORD reserved, DWORD version,
                                  PWTS_SESSION_INFOW* sessionInfo, DWORD* count);
void WINAPI WTSFreeMemory(PVOID memory);
// A primary token of the session's user; fails with ERROR_PRIVILEGE_NOT_HELD when the caller does not run
// in session 0, ERROR_FILE_NOT_FOUND for a session that does not exist and ERROR_NO_TOKEN when nobody is
// logged on there.
BOOL WINAPI WTSQueryUserToken(ULONG sessionId, PHANDLE token);
BOOL WINAPI WTSQuerySessionInformationW(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass,
                                        LPWSTR* buffer, DWORD* bytesReturned);
