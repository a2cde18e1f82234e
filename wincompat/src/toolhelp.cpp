// Process snapshots are not offered: nothing on this machine walks the process list.
#include "wincompat/errors.h"
#include "wincompat/process.h"

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD, DWORD) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI Process32FirstW(HANDLE, LPPROCESSENTRY32W) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI Process32NextW(HANDLE, LPPROCESSENTRY32W) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
