// The export table of the built-in advapi32.dll: the registry and security functions of wincompat, and
// the further security functions a caller may resolve from it. Those that this machine does not
// provide (file and object security, account lookup, thread tokens, service status) fail with
// ERROR_CALL_NOT_IMPLEMENTED.
#include "internal/advapi32_exports.h"

#include "wincompat/errors.h"
#include "wincompat/securitybaseapi.h"
#include "wincompat/winreg.h"

#include <iterator>

namespace wincompat {
namespace {

BOOL notImplemented() {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI unsupportedGetFileSecurityW(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD) {
    return notImplemented();
}
BOOL WINAPI unsupportedSetFileSecurityW(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR) {
    return notImplemented();
}
BOOL WINAPI unsupportedLookupAccountSidW(LPCWSTR, PSID, LPWSTR, LPDWORD, LPWSTR, LPDWORD, int*) {
    return notImplemented();
}
DWORD WINAPI unsupportedGetExplicitEntriesFromAclW(PACL, PULONG, PEXPLICIT_ACCESS_W*) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
BOOL WINAPI unsupportedOpenThreadToken(HANDLE, DWORD, BOOL, PHANDLE) {
    return notImplemented();
}
BOOL WINAPI unsupportedGetTokenInformation(HANDLE, int, LPVOID, DWORD, PDWORD) {
    return notImplemented();
}
DWORD WINAPI unsupportedGetSecurityInfo(HANDLE, int, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                        PSECURITY_DESCRIPTOR*) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
DWORD WINAPI unsupportedSetSecurityInfo(HANDLE, int, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
BOOL WINAPI unsupportedQueryServiceStatusEx(void*, int, LPBYTE, DWORD, LPDWORD) {
    return notImplemented();
}

// Through void(*)(), the generic function pointer type, as GetProcAddress's callers cast back.
template <class F>
FARPROC exported(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

} // namespace

const BuiltinExport kAdvapi32Exports[] = {
    {"AddAccessAllowedAce", exported(&AddAccessAllowedAce)},
    {"AllocateAndInitializeSid", exported(&AllocateAndInitializeSid)},
    {"DeleteAce", exported(&DeleteAce)},
    {"EqualSid", exported(&EqualSid)},
    {"FreeSid", exported(&FreeSid)},
    {"GetAce", exported(&GetAce)},
    {"GetAclInformation", exported(&GetAclInformation)},
    {"GetExplicitEntriesFromAclW", exported(&unsupportedGetExplicitEntriesFromAclW)},
    {"GetFileSecurityW", exported(&unsupportedGetFileSecurityW)},
    {"GetLengthSid", exported(&GetLengthSid)},
    {"GetSecurityDescriptorDacl", exported(&GetSecurityDescriptorDacl)},
    {"GetSecurityDescriptorLength", exported(&GetSecurityDescriptorLength)},
    {"GetSecurityInfo", exported(&unsupportedGetSecurityInfo)},
    {"GetSidSubAuthority", exported(&GetSidSubAuthority)},
    {"GetTokenInformation", exported(&unsupportedGetTokenInformation)},
    {"InitializeAcl", exported(&InitializeAcl)},
    {"InitializeSecurityDescriptor", exported(&InitializeSecurityDescriptor)},
    {"InitializeSid", exported(&InitializeSid)},
    {"IsValidSid", exported(&IsValidSid)},
    {"LookupAccountSidW", exported(&unsupportedLookupAccountSidW)},
    {"OpenThreadToken", exported(&unsupportedOpenThreadToken)},
    {"QueryServiceStatusEx", exported(&unsupportedQueryServiceStatusEx)},
    {"RegCloseKey", exported(&RegCloseKey)},
    {"RegCreateKeyExA", exported(&RegCreateKeyExA)},
    {"RegCreateKeyExW", exported(&RegCreateKeyExW)},
    {"RegDeleteKeyA", exported(&RegDeleteKeyA)},
    {"RegDeleteKeyExW", exported(&RegDeleteKeyExW)},
    {"RegDeleteKeyW", exported(&RegDeleteKeyW)},
    {"RegDeleteTreeW", exported(&RegDeleteTreeW)},
    {"RegDeleteValueA", exported(&RegDeleteValueA)},
    {"RegDeleteValueW", exported(&RegDeleteValueW)},
    {"RegEnumKeyExW", exported(&RegEnumKeyExW)},
    {"RegEnumValueW", exported(&RegEnumValueW)},
    {"RegFlushKey", exported(&RegFlushKey)},
    {"RegGetKeySecurity", exported(&RegGetKeySecurity)},
    {"RegNotifyChangeKeyValue", exported(&RegNotifyChangeKeyValue)},
    {"RegOpenKeyExA", exported(&RegOpenKeyExA)},
    {"RegOpenKeyExW", exported(&RegOpenKeyExW)},
    {"RegQueryInfoKeyW", exported(&RegQueryInfoKeyW)},
    {"RegQueryValueExA", exported(&RegQueryValueExA)},
    {"RegQueryValueExW", exported(&RegQueryValueExW)},
    {"RegSetKeySecurity", exported(&RegSetKeySecurity)},
    {"RegSetValueExA", exported(&RegSetValueExA)},
    {"RegSetValueExW", exported(&RegSetValueExW)},
    {"SetEntriesInAclW", exported(&SetEntriesInAclW)},
    {"SetFileSecurityW", exported(&unsupportedSetFileSecurityW)},
    {"SetSecurityDescriptorControl", exported(&SetSecurityDescriptorControl)},
    {"SetSecurityDescriptorDacl", exported(&SetSecurityDescriptorDacl)},
    {"SetSecurityInfo", exported(&unsupportedSetSecurityInfo)},
};
const size_t kAdvapi32ExportCount = std::size(kAdvapi32Exports);

} // namespace wincompat
