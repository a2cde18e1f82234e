#include "foundation/platform/WTSAPI.h"

namespace Ostrel {

BOOL WTSAPI::wtsQueryUserToken(ULONG sessionId, PHANDLE token) {
    return ::WTSQueryUserToken(sessionId, token);
}

HANDLE WTSAPI::wtsOpenServer(LPWSTR serverName) {
    return ::WTSOpenServerW(serverName);
}

BOOL WTSAPI::wtsEnumerateSessions(HANDLE server, DWORD reserved, DWORD version,
                                  PWTS_SESSION_INFOW* sessionInfo, DWORD* count) {
    return ::WTSEnumerateSessionsW(server, reserved, version, sessionInfo, count);
}

DWORD WTSAPI::wtsGetActiveConsoleSessionId() {
    return ::WTSGetActiveConsoleSessionId();
}

void WTSAPI::wtsFreeMemory(PVOID memory) {
    ::WTSFreeMemory(memory);
}

DWORD WTSAPI::getLastError() {
    return ::GetLastError();
}

BOOL WTSAPI::wtsQuerySessionInformation(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass,
                                        LPWSTR* buffer, DWORD* bytesReturned) {
    return ::WTSQuerySessionInformationW(server, sessionId, infoClass, buffer, bytesReturned);
}

} // namespace Ostrel
