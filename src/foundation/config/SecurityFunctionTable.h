// The security functions of advapi32.dll, loaded from the System folder at run time and resolved by name.
// A table is made for one use and frees the library when it goes.
#pragma once

#include "wincompat/windows.h"

#include <array>
#include <cstddef>

namespace Tembra::internal {

struct SecurityFunctionTable {
    // The names resolved by Load, in this order; all must be present for Load to succeed.
    static constexpr std::size_t kFunctionCount = 26;
    static const std::array<const char*, kFunctionCount> kFunctionNames;

    // Enabled when the platform is Windows NT.
    SecurityFunctionTable();
    // Enabled as given.
    explicit SecurityFunctionTable(bool enabled);
    SecurityFunctionTable(const SecurityFunctionTable&) = delete;
    SecurityFunctionTable& operator=(const SecurityFunctionTable&) = delete;
    ~SecurityFunctionTable();

    // Loads advapi32.dll from the System folder unless it is loaded, and resolves every name. True only when
    // every function was found.
    bool Load();

    // The functions this system calls. Each calls through only when it was resolved and the table is
    // enabled; otherwise it fails (FALSE, or 1 for the two that return an error code).
    LSTATUS RegGetKeySecurity(HKEY key, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                              LPDWORD descriptorBytes) const;
    BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) const;
    BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL daclPresent, PACL* dacl,
                                   LPBOOL daclDefaulted) const;
    BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD sub0,
                                  DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6,
                                  DWORD sub7, PSID* sid) const;
    DWORD SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL oldAcl, PACL* newAcl) const;
    BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                   BOOL daclDefaulted) const;

    HMODULE module = nullptr; // advapi32.dll, owned
    CRITICAL_SECTION lock{};  // guards Load
    bool enabled = false;
    std::array<FARPROC, kFunctionCount> functions{}; // in the order of kFunctionNames

private:
    // The resolved function at index (of kFunctionNames) as its type, or null when it cannot be called.
    template <class Function>
    Function* callable(std::size_t index) const;
};

} // namespace Tembra::internal
