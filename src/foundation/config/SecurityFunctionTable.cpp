#include "foundation/config/SecurityFunctionTable.h"

#include "foundation/config/LoadSystemLibrary.h"
#include "foundation/platform/OSInfoProxy.h"

namespace Tembra::internal {
namespace {

constexpr DWORD kSpinCount = 4000;

// Indexes into the table of the functions called through it.
enum : std::size_t {
    kSetEntriesInAclW = 0,
    kRegGetKeySecurity = 5,
    kInitializeSecurityDescriptor = 7,
    kSetSecurityDescriptorDacl = 8,
    kGetSecurityDescriptorDacl = 9,
    kAllocateAndInitializeSid = 10,
};

} // namespace

const std::array<const char*, SecurityFunctionTable::kFunctionCount> SecurityFunctionTable::kFunctionNames = {
    "SetEntriesInAclW",
    "GetFileSecurityW",
    "SetFileSecurityW",
    "LookupAccountSidW",
    "GetExplicitEntriesFromAclW",
    "RegGetKeySecurity",
    "RegSetKeySecurity",
    "InitializeSecurityDescriptor",
    "SetSecurityDescriptorDacl",
    "GetSecurityDescriptorDacl",
    "AllocateAndInitializeSid",
    "FreeSid",
    "OpenThreadToken",
    "GetTokenInformation",
    "InitializeAcl",
    "InitializeSid",
    "GetSidSubAuthority",
    "AddAccessAllowedAce",
    "GetSecurityInfo",
    "SetSecurityInfo",
    "QueryServiceStatusEx",
    "GetAce",
    "DeleteAce",
    "EqualSid",
    "GetAclInformation",
    "SetSecurityDescriptorControl",
};

SecurityFunctionTable::SecurityFunctionTable() : SecurityFunctionTable(OSInfoProxy().IsWindowsNT()) {}

SecurityFunctionTable::SecurityFunctionTable(bool isEnabled) : enabled(isEnabled) {
    InitializeCriticalSectionAndSpinCount(&lock, kSpinCount);
}

SecurityFunctionTable::~SecurityFunctionTable() {
    DeleteCriticalSection(&lock);
    if (module != nullptr)
        FreeLibrary(module);
}

bool SecurityFunctionTable::Load() {
    EnterCriticalSection(&lock);
    bool loaded = true;
    if (module == nullptr) {
        module = LoadSystemLibrary(L"advapi32.dll", 0);
        if (module == nullptr) {
            loaded = false;
        } else {
            for (std::size_t k = 0; k < kFunctionCount; ++k)
                functions[k] = GetProcAddress(module, kFunctionNames[k]);
        }
    }
    if (loaded) {
        for (FARPROC function : functions)
            loaded = loaded && function != nullptr;
    }
    LeaveCriticalSection(&lock);
    return loaded;
}

template <class Function>
Function* SecurityFunctionTable::callable(std::size_t index) const {
    if (!enabled || functions[index] == nullptr)
        return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(functions[index]));
}

LSTATUS SecurityFunctionTable::RegGetKeySecurity(HKEY key, SECURITY_INFORMATION information,
                                                 PSECURITY_DESCRIPTOR descriptor,
                                                 LPDWORD descriptorBytes) const {
    auto* function = callable<decltype(::RegGetKeySecurity)>(kRegGetKeySecurity);
    return function ? function(key, information, descriptor, descriptorBytes) : 1;
}

BOOL SecurityFunctionTable::InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor,
                                                         DWORD revision) const {
    auto* function = callable<decltype(::InitializeSecurityDescriptor)>(kInitializeSecurityDescriptor);
    return function ? function(descriptor, revision) : FALSE;
}

BOOL SecurityFunctionTable::GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL daclPresent,
                                                      PACL* dacl, LPBOOL daclDefaulted) const {
    auto* function = callable<decltype(::GetSecurityDescriptorDacl)>(kGetSecurityDescriptorDacl);
    return function ? function(descriptor, daclPresent, dacl, daclDefaulted) : FALSE;
}

BOOL SecurityFunctionTable::AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority,
                                                     BYTE subAuthorityCount, DWORD sub0, DWORD sub1,
                                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                                                     DWORD sub6, DWORD sub7, PSID* sid) const {
    auto* function = callable<decltype(::AllocateAndInitializeSid)>(kAllocateAndInitializeSid);
    return function
               ? function(authority, subAuthorityCount, sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7, sid)
               : FALSE;
}

DWORD SecurityFunctionTable::SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL oldAcl,
                                              PACL* newAcl) const {
    auto* function = callable<decltype(::SetEntriesInAclW)>(kSetEntriesInAclW);
    return function ? function(count, entries, oldAcl, newAcl) : 1;
}

BOOL SecurityFunctionTable::SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent,
                                                      PACL dacl, BOOL daclDefaulted) const {
    auto* function = callable<decltype(::SetSecurityDescriptorDacl)>(kSetSecurityDescriptorDacl);
    return function ? function(descriptor, daclPresent, dacl, daclDefaulted) : FALSE;
}

} // namespace Tembra::internal
