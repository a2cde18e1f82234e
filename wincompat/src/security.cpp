// The advapi32 functions that build and read SIDs, access-control lists and security descriptors.
#include "internal/security_descriptor.h"

#include "wincompat/errors.h"
#include "wincompat/securitybaseapi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using wincompat::security::Bytes;

BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

BYTE* bytesOf(void* p) {
    return static_cast<BYTE*>(p);
}

ACL headerOf(PACL acl) {
    ACL header;
    std::memcpy(&header, acl, sizeof header);
    return header;
}

void storeHeader(PACL acl, const ACL& header) {
    std::memcpy(acl, &header, sizeof header);
}

// Offset of entry `index` of a well-formed list (index == AceCount: the end of the used part).
size_t aceOffset(PACL acl, DWORD index) {
    size_t offset = sizeof(ACL);
    for (DWORD k = 0; k < index; ++k) {
        ACE_HEADER ace;
        std::memcpy(&ace, bytesOf(acl) + offset, sizeof ace);
        offset += ace.AceSize;
    }
    return offset;
}

bool isSelfRelative(PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_DESCRIPTOR_CONTROL control;
    std::memcpy(&control, bytesOf(descriptor) + 2, sizeof control);
    return (control & SE_SELF_RELATIVE) != 0;
}

// One entry of a list being rebuilt by SetEntriesInAclW.
struct Entry {
    BYTE type = 0;
    BYTE flags = 0;
    ACCESS_MASK mask = 0;
    Bytes sid;
    Bytes raw; // entries of other types, kept as they are
};

Bytes encode(const Entry& entry) {
    if (!entry.raw.empty())
        return entry.raw;
    Bytes ace(8, '\0');
    ace[0] = static_cast<char>(entry.type);
    ace[1] = static_cast<char>(entry.flags);
    auto size = static_cast<WORD>(8 + entry.sid.size());
    std::memcpy(ace.data() + 2, &size, 2);
    std::memcpy(ace.data() + 4, &entry.mask, 4);
    return ace + entry.sid;
}

std::vector<Entry> entriesOf(PACL acl) {
    std::vector<Entry> entries;
    if (!acl)
        return entries;
    ACL header = headerOf(acl);
    size_t offset = sizeof(ACL);
    for (WORD k = 0; k < header.AceCount; ++k) {
        const BYTE* at = bytesOf(acl) + offset;
        ACE_HEADER ace;
        std::memcpy(&ace, at, sizeof ace);
        Entry entry;
        entry.type = ace.AceType;
        entry.flags = ace.AceFlags;
        if (ace.AceType == ACCESS_ALLOWED_ACE_TYPE || ace.AceType == ACCESS_DENIED_ACE_TYPE) {
            std::memcpy(&entry.mask, at + 4, 4);
            entry.sid.assign(reinterpret_cast<const char*>(at + 8), ace.AceSize - 8);
            entry.sid.resize(*wincompat::security::sidSize(at + 8, ace.AceSize - 8));
        } else {
            entry.raw.assign(reinterpret_cast<const char*>(at), ace.AceSize);
        }
        entries.push_back(std::move(entry));
        offset += ace.AceSize;
    }
    return entries;
}

bool explicitFor(const Entry& entry, const Bytes& sid) {
    return entry.raw.empty() && !(entry.flags & INHERITED_ACE) && entry.sid == sid;
}

} // namespace

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD sub0,
                                     DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6,
                                     DWORD sub7, PSID* sid) {
    if (!authority || !sid || subAuthorityCount > 8)
        return fail(ERROR_INVALID_PARAMETER);
    const DWORD values[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
    PSID made = LocalAlloc(LPTR, 8 + 4 * static_cast<size_t>(subAuthorityCount));
    if (!made)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    InitializeSid(made, authority, subAuthorityCount);
    std::memcpy(bytesOf(made) + 8, values, 4 * static_cast<size_t>(subAuthorityCount));
    *sid = made;
    return TRUE;
}

PVOID WINAPI FreeSid(PSID sid) {
    return LocalFree(sid);
}

BOOL WINAPI InitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount) {
    if (!sid || !authority || subAuthorityCount > SID_MAX_SUB_AUTHORITIES)
        return fail(ERROR_INVALID_PARAMETER);
    BYTE* p = bytesOf(sid);
    p[0] = SID_REVISION;
    p[1] = subAuthorityCount;
    std::memcpy(p + 2, authority->Value, 6);
    return TRUE;
}

PDWORD WINAPI GetSidSubAuthority(PSID sid, DWORD index) {
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<PDWORD>(bytesOf(sid) + 8 + 4 * static_cast<size_t>(index));
}

DWORD WINAPI GetLengthSid(PSID sid) {
    return 8 + 4 * static_cast<DWORD>(bytesOf(sid)[1]);
}

BOOL WINAPI IsValidSid(PSID sid) {
    return wincompat::security::sidSize(sid, SIZE_MAX) ? TRUE : FALSE;
}

BOOL WINAPI EqualSid(PSID sid1, PSID sid2) {
    auto a = wincompat::security::sidSize(sid1, SIZE_MAX);
    auto b = wincompat::security::sidSize(sid2, SIZE_MAX);
    if (!a || !b)
        return fail(ERROR_INVALID_SID);
    SetLastError(ERROR_SUCCESS);
    return *a == *b && std::memcmp(sid1, sid2, *a) == 0 ? TRUE : FALSE;
}

BOOL WINAPI InitializeAcl(PACL acl, DWORD aclBytes, DWORD revision) {
    if (!acl)
        return fail(ERROR_INVALID_PARAMETER);
    if (revision < ACL_REVISION || revision > ACL_REVISION_DS)
        return fail(ERROR_INVALID_PARAMETER);
    if (aclBytes < sizeof(ACL))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (aclBytes > 0xFFFF)
        return fail(ERROR_INVALID_PARAMETER);
    storeHeader(acl, ACL{static_cast<BYTE>(revision), 0, static_cast<WORD>(aclBytes & ~3u), 0, 0});
    return TRUE;
}

BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD revision, DWORD accessMask, PSID sid) {
    if (!acl || !wincompat::security::aclSize(acl, SIZE_MAX))
        return fail(ERROR_INVALID_ACL);
    auto sidSize = wincompat::security::sidSize(sid, SIZE_MAX);
    if (!sidSize)
        return fail(ERROR_INVALID_SID);
    if (revision < ACL_REVISION || revision > ACL_REVISION_DS)
        return fail(ERROR_REVISION_MISMATCH);
    ACL header = headerOf(acl);
    size_t end = aceOffset(acl, header.AceCount);
    size_t size = 8 + *sidSize;
    if (end + size > header.AclSize)
        return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    Entry entry{ACCESS_ALLOWED_ACE_TYPE, 0, accessMask, Bytes(static_cast<const char*>(sid), *sidSize), {}};
    Bytes ace = encode(entry);
    std::memcpy(bytesOf(acl) + end, ace.data(), ace.size());
    ++header.AceCount;
    if (revision > header.AclRevision)
        header.AclRevision = static_cast<BYTE>(revision);
    storeHeader(acl, header);
    return TRUE;
}

BOOL WINAPI GetAce(PACL acl, DWORD index, LPVOID* ace) {
    if (!acl || !ace || !wincompat::security::aclSize(acl, SIZE_MAX))
        return fail(ERROR_INVALID_PARAMETER);
    if (index >= headerOf(acl).AceCount)
        return fail(ERROR_INVALID_PARAMETER);
    *ace = bytesOf(acl) + aceOffset(acl, index);
    return TRUE;
}

BOOL WINAPI DeleteAce(PACL acl, DWORD index) {
    if (!acl || !wincompat::security::aclSize(acl, SIZE_MAX))
        return fail(ERROR_INVALID_PARAMETER);
    ACL header = headerOf(acl);
    if (index >= header.AceCount)
        return fail(ERROR_INVALID_PARAMETER);
    size_t at = aceOffset(acl, index);
    size_t next = aceOffset(acl, index + 1);
    size_t end = aceOffset(acl, header.AceCount);
    std::memmove(bytesOf(acl) + at, bytesOf(acl) + next, end - next);
    --header.AceCount;
    storeHeader(acl, header);
    return TRUE;
}

BOOL WINAPI GetAclInformation(PACL acl, LPVOID information, DWORD informationBytes,
                              ACL_INFORMATION_CLASS informationClass) {
    if (!acl || !information || !wincompat::security::aclSize(acl, SIZE_MAX))
        return fail(ERROR_INVALID_PARAMETER);
    ACL header = headerOf(acl);
    if (informationClass == AclRevisionInformation) {
        if (informationBytes < sizeof(ACL_REVISION_INFORMATION))
            return fail(ERROR_INSUFFICIENT_BUFFER);
        ACL_REVISION_INFORMATION info{header.AclRevision};
        std::memcpy(information, &info, sizeof info);
        return TRUE;
    }
    if (informationClass == AclSizeInformation) {
        if (informationBytes < sizeof(ACL_SIZE_INFORMATION))
            return fail(ERROR_INSUFFICIENT_BUFFER);
        auto used = static_cast<DWORD>(aceOffset(acl, header.AceCount));
        ACL_SIZE_INFORMATION info{header.AceCount, used, header.AclSize - used};
        std::memcpy(information, &info, sizeof info);
        return TRUE;
    }
    return fail(ERROR_INVALID_PARAMETER);
}

// Explicit deny entries first, then explicit allow entries, then other explicit ones, then inherited ones;
// within each group the new entries come before the old ones.
DWORD WINAPI SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL oldAcl, PACL* newAcl) {
    if (!newAcl || (count > 0 && !entries))
        return ERROR_INVALID_PARAMETER;
    if (oldAcl && !wincompat::security::aclSize(oldAcl, SIZE_MAX))
        return ERROR_INVALID_ACL;
    std::vector<Entry> old = entriesOf(oldAcl);
    std::vector<Entry> added;
    for (ULONG k = 0; k < count; ++k) {
        const EXPLICIT_ACCESS_W& request = entries[k];
        if (request.grfAccessMode == NOT_USED_ACCESS)
            continue;
        if (request.Trustee.TrusteeForm != TRUSTEE_IS_SID)
            return ERROR_INVALID_PARAMETER;
        auto sidSize = wincompat::security::sidSize(request.Trustee.ptstrName, SIZE_MAX);
        if (!sidSize)
            return ERROR_INVALID_SID;
        Bytes sid(reinterpret_cast<const char*>(request.Trustee.ptstrName), *sidSize);
        auto flags = static_cast<BYTE>(request.grfInheritance & (VALID_INHERIT_FLAGS & ~INHERITED_ACE));
        auto dropExplicit = [&](std::vector<Entry>& list) {
            std::erase_if(list, [&](const Entry& e) { return explicitFor(e, sid); });
        };
        switch (request.grfAccessMode) {
        case GRANT_ACCESS: {
            bool merged = false;
            for (auto* list : {&added, &old})
                for (Entry& e : *list)
                    if (!merged && explicitFor(e, sid) && e.type == ACCESS_ALLOWED_ACE_TYPE &&
                        e.flags == flags) {
                        e.mask |= request.grfAccessPermissions;
                        merged = true;
                    }
            if (!merged)
                added.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, request.grfAccessPermissions, sid, {}});
            break;
        }
        case SET_ACCESS:
            dropExplicit(old);
            dropExplicit(added);
            added.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, request.grfAccessPermissions, sid, {}});
            break;
        case DENY_ACCESS:
            added.push_back({ACCESS_DENIED_ACE_TYPE, flags, request.grfAccessPermissions, sid, {}});
            break;
        case REVOKE_ACCESS:
            dropExplicit(old);
            dropExplicit(added);
            break;
        default:
            return ERROR_INVALID_PARAMETER;
        }
    }

    Bytes body;
    WORD aces = 0;
    auto emit = [&](const std::vector<Entry>& list, auto&& wanted) {
        for (const Entry& e : list)
            if (wanted(e)) {
                body += encode(e);
                ++aces;
            }
    };
    auto inherited = [](const Entry& e) { return (e.flags & INHERITED_ACE) != 0; };
    auto deny = [&](const Entry& e) {
        return !inherited(e) && e.raw.empty() && e.type == ACCESS_DENIED_ACE_TYPE;
    };
    auto allow = [&](const Entry& e) {
        return !inherited(e) && e.raw.empty() && e.type == ACCESS_ALLOWED_ACE_TYPE;
    };
    auto other = [&](const Entry& e) { return !inherited(e) && !deny(e) && !allow(e); };
    emit(added, deny);
    emit(old, deny);
    emit(added, allow);
    emit(old, allow);
    emit(old, other);
    emit(old, inherited);
    size_t size = sizeof(ACL) + body.size();
    if (size > 0xFFFC)
        return ERROR_INVALID_PARAMETER;
    auto* made = static_cast<PACL>(LocalAlloc(LPTR, size));
    if (!made)
        return ERROR_NOT_ENOUGH_MEMORY;
    BYTE revision = oldAcl ? std::max<BYTE>(headerOf(oldAcl).AclRevision, ACL_REVISION) : BYTE{ACL_REVISION};
    storeHeader(made, ACL{revision, 0, static_cast<WORD>(size), aces, 0});
    std::memcpy(bytesOf(made) + sizeof(ACL), body.data(), body.size());
    *newAcl = made;
    return ERROR_SUCCESS;
}

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
    if (!descriptor)
        return fail(ERROR_INVALID_PARAMETER);
    if (revision != SECURITY_DESCRIPTOR_REVISION)
        return fail(ERROR_UNKNOWN_REVISION);
    SECURITY_DESCRIPTOR empty{};
    empty.Revision = SECURITY_DESCRIPTOR_REVISION;
    std::memcpy(descriptor, &empty, sizeof empty);
    return TRUE;
}

BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL daclPresent, PACL* dacl,
                                      LPBOOL daclDefaulted) {
    if (!descriptor || !daclPresent || !dacl || !daclDefaulted)
        return fail(ERROR_INVALID_PARAMETER);
    if (bytesOf(descriptor)[0] != SECURITY_DESCRIPTOR_REVISION)
        return fail(ERROR_UNKNOWN_REVISION);
    SECURITY_DESCRIPTOR_CONTROL control;
    std::memcpy(&control, bytesOf(descriptor) + 2, sizeof control);
    *daclPresent = (control & SE_DACL_PRESENT) ? TRUE : FALSE;
    if (!*daclPresent)
        return TRUE;
    if (control & SE_SELF_RELATIVE) {
        SECURITY_DESCRIPTOR_RELATIVE header;
        std::memcpy(&header, descriptor, sizeof header);
        *dacl = header.Dacl ? reinterpret_cast<PACL>(bytesOf(descriptor) + header.Dacl) : nullptr;
    } else {
        SECURITY_DESCRIPTOR header;
        std::memcpy(&header, descriptor, sizeof header);
        *dacl = header.Dacl;
    }
    *daclDefaulted = (control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
    return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                      BOOL daclDefaulted) {
    if (!descriptor)
        return fail(ERROR_INVALID_PARAMETER);
    if (bytesOf(descriptor)[0] != SECURITY_DESCRIPTOR_REVISION)
        return fail(ERROR_UNKNOWN_REVISION);
    if (isSelfRelative(descriptor))
        return fail(ERROR_INVALID_SECURITY_DESCR);
    SECURITY_DESCRIPTOR header;
    std::memcpy(&header, descriptor, sizeof header);
    header.Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    header.Dacl = nullptr;
    if (daclPresent) {
        header.Control |= SE_DACL_PRESENT;
        header.Dacl = dacl;
        if (daclDefaulted)
            header.Control |= SE_DACL_DEFAULTED;
    }
    std::memcpy(descriptor, &header, sizeof header);
    return TRUE;
}

BOOL WINAPI SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                         SECURITY_DESCRIPTOR_CONTROL bitsOfInterest,
                                         SECURITY_DESCRIPTOR_CONTROL bitsToSet) {
    constexpr SECURITY_DESCRIPTOR_CONTROL settable = SE_DACL_AUTO_INHERIT_REQ | SE_SACL_AUTO_INHERIT_REQ |
                                                     SE_DACL_AUTO_INHERITED | SE_SACL_AUTO_INHERITED |
                                                     SE_DACL_PROTECTED | SE_SACL_PROTECTED;
    if (!descriptor || ((bitsOfInterest | bitsToSet) & ~settable) != 0)
        return fail(ERROR_INVALID_PARAMETER);
    if (bytesOf(descriptor)[0] != SECURITY_DESCRIPTOR_REVISION)
        return fail(ERROR_UNKNOWN_REVISION);
    SECURITY_DESCRIPTOR_CONTROL control;
    std::memcpy(&control, bytesOf(descriptor) + 2, sizeof control);
    control =
        static_cast<SECURITY_DESCRIPTOR_CONTROL>((control & ~bitsOfInterest) | (bitsToSet & bitsOfInterest));
    std::memcpy(bytesOf(descriptor) + 2, &control, sizeof control);
    return TRUE;
}

DWORD WINAPI GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
    auto read = wincompat::security::read(descriptor, SIZE_MAX);
    if (!read)
        return 0;
    return static_cast<DWORD>(wincompat::security::selfRelative(*read).size());
}
