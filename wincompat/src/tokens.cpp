// Access tokens and privileges: a token carries its session; privileges are looked up by name and
// adjusting them always succeeds for the privileges this machine knows.
#include "internal/process_objects.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/process.h"

#include <string_view>

#ifndef ERROR_NO_SUCH_PRIVILEGE
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#endif

namespace wincompat {
namespace {

struct Privilege {
    std::wstring_view name;
    DWORD value;
};

// The privileges' locally unique ids are the fixed values Windows gives them.
constexpr Privilege kPrivileges[] = {
    {L"SeCreateTokenPrivilege", 2},   {L"SeAssignPrimaryTokenPrivilege", 3},
    {L"SeLockMemoryPrivilege", 4},    {L"SeIncreaseQuotaPrivilege", 5},
    {L"SeTcbPrivilege", 7},           {L"SeSecurityPrivilege", 8},
    {L"SeTakeOwnershipPrivilege", 9}, {L"SeLoadDriverPrivilege", 10},
    {L"SeSystemtimePrivilege", 12},   {L"SeBackupPrivilege", 17},
    {L"SeRestorePrivilege", 18},      {L"SeShutdownPrivilege", 19},
    {L"SeDebugPrivilege", 20},        {L"SeChangeNotifyPrivilege", 23},
    {L"SeImpersonatePrivilege", 29},  {L"SeCreateGlobalPrivilege", 30},
};

bool knownPrivilege(const LUID& luid) {
    for (const auto& privilege : kPrivileges)
        if (luid.HighPart == 0 && luid.LowPart == privilege.value)
            return true;
    return false;
}

} // namespace
} // namespace wincompat

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = wincompat::processObjectOf(process);
    if (!object)
        return FALSE;
    auto session = object->sessionId();
    if (!session)
        return FALSE;
    *token = wincompat::registerHandle(std::make_shared<wincompat::TokenObject>(*session));
    return TRUE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD,
                                  PTOKEN_PRIVILEGES previousState, PDWORD returnLength) {
    if (!wincompat::lookupHandleAs<wincompat::TokenObject>(token)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!disableAll && newState == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The earlier state is not kept: an empty list.
    if (previousState != nullptr)
        previousState->PrivilegeCount = 0;
    if (returnLength != nullptr)
        *returnLength = sizeof(DWORD);
    bool all = true;
    if (!disableAll)
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i)
            all = all && wincompat::knownPrivilege(newState->Privileges[i].Luid);
    // As on Windows, success reports in the last error whether every privilege was assigned.
    SetLastError(all ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

BOOL WINAPI LookupPrivilegeValueW(LPCWSTR, LPCWSTR name, PLUID luid) {
    if (name == nullptr || luid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const auto& privilege : wincompat::kPrivileges) {
        if (wincompat::equalsIgnoreCase(privilege.name, name)) {
            luid->LowPart = privilege.value;
            luid->HighPart = 0;
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}
