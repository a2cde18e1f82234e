// Full access for Everyone, merged into the access list of a key and, when asked, of the keys below it.
#include "foundation/config/CRegKeyImpl.h"

#include "foundation/config/SecurityFunctionTable.h"

#include <algorithm>

namespace Tembra::internal {
namespace {

constexpr DWORD kSubkeyNameChars = 256;

// What the grant allocates; freed on every path.
struct GrantResources {
    PSECURITY_DESCRIPTOR keyDescriptor = nullptr;
    PSID everyone = nullptr;
    PACL newAcl = nullptr;
    PSECURITY_DESCRIPTOR newDescriptor = nullptr;

    GrantResources() = default;
    GrantResources(const GrantResources&) = delete;
    GrantResources& operator=(const GrantResources&) = delete;
    ~GrantResources() {
        if (everyone != nullptr)
            FreeSid(everyone);
        if (newAcl != nullptr)
            LocalFree(newAcl);
        if (newDescriptor != nullptr)
            LocalFree(newDescriptor);
        if (keyDescriptor != nullptr)
            LocalFree(keyDescriptor);
    }
};

LONG lastError() {
    return static_cast<LONG>(GetLastError());
}

// The descriptor on key and, when recursive, on every child that can be opened with full access.
LONG applyDescriptor(HKEY key, PSECURITY_DESCRIPTOR descriptor, bool recursive) {
    LONG result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
    if (!recursive || result != ERROR_SUCCESS)
        return result;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kSubkeyNameChars] = {};
        DWORD chars = kSubkeyNameChars;
        result = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (result != ERROR_SUCCESS)
            return result;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS)
            continue;
        result = applyDescriptor(child, descriptor, true);
        RegCloseKey(child);
        if (result != ERROR_SUCCESS)
            return result;
    }
}

} // namespace

LONG CRegKeyImpl::GrantEveryoneFullAccess(bool recursive) {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    SecurityFunctionTable security;
    if (!security.enabled)
        return ERROR_SUCCESS;
    if (!security.Load())
        return ERROR_FILE_NOT_FOUND;

    GrantResources resources;

    // The key's present access list.
    DWORD bytes = 0;
    LONG result = security.RegGetKeySecurity(m_key, DACL_SECURITY_INFORMATION, nullptr, &bytes);
    if (result != ERROR_INSUFFICIENT_BUFFER)
        return result;
    if (bytes == 0)
        return ERROR_BAD_LENGTH;
    // The buffer is first initialised as an absolute descriptor, which may be larger than the key's
    // self-relative one.
    resources.keyDescriptor =
        LocalAlloc(LMEM_ZEROINIT, std::max<SIZE_T>(bytes, SECURITY_DESCRIPTOR_MIN_LENGTH));
    if (resources.keyDescriptor == nullptr)
        return ERROR_OUTOFMEMORY;
    if (!security.InitializeSecurityDescriptor(resources.keyDescriptor, SECURITY_DESCRIPTOR_REVISION))
        return lastError();
    result = security.RegGetKeySecurity(m_key, DACL_SECURITY_INFORMATION, resources.keyDescriptor, &bytes);
    if (result != ERROR_SUCCESS)
        return result;
    BOOL daclPresent = FALSE;
    BOOL daclDefaulted = FALSE;
    PACL oldAcl = nullptr;
    if (!security.GetSecurityDescriptorDacl(resources.keyDescriptor, &daclPresent, &oldAcl, &daclDefaulted))
        return lastError();

    // The list with full access for Everyone (S-1-1-0) merged in.
    SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
    if (!security.AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                           &resources.everyone))
        return lastError();
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.pMultipleTrustee = nullptr;
    access.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(resources.everyone);
    result = static_cast<LONG>(security.SetEntriesInAclW(1, &access, oldAcl, &resources.newAcl));
    if (result != ERROR_SUCCESS)
        return result;

    resources.newDescriptor = LocalAlloc(LMEM_ZEROINIT, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (resources.newDescriptor == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!security.InitializeSecurityDescriptor(resources.newDescriptor, SECURITY_DESCRIPTOR_REVISION))
        return lastError();
    if (!security.SetSecurityDescriptorDacl(resources.newDescriptor, TRUE, resources.newAcl, FALSE))
        return lastError();

    return applyDescriptor(m_key, resources.newDescriptor, recursive);
}

} // namespace Tembra::internal
