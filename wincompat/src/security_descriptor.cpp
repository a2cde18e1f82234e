// Reading, building and merging security descriptors in their Windows binary layout.
#include "internal/security_descriptor.h"

#include "wincompat/winreg.h"

#include <cstring>
#include <vector>

namespace wincompat::security {
namespace {

template <class T>
T load(const void* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

const BYTE* bytesOf(const void* p) {
    return static_cast<const BYTE*>(p);
}

Bytes copyOf(const void* p, size_t size) {
    return Bytes(reinterpret_cast<const char*>(p), size);
}

// Reads one part of a descriptor: a SID or a list at `at`; a null `at` is an absent part. False when the
// part is malformed.
bool readPart(const void* at, size_t available, bool isAcl, std::optional<Bytes>& out) {
    out.reset();
    if (!at)
        return true;
    auto size = isAcl ? aclSize(at, available) : sidSize(at, available);
    if (!size)
        return false;
    out = copyOf(at, *size);
    return true;
}

Bytes makeSid(BYTE authority, std::vector<DWORD> subAuthorities) {
    Bytes sid(8 + 4 * subAuthorities.size(), '\0');
    sid[0] = SID_REVISION;
    sid[1] = static_cast<char>(subAuthorities.size());
    sid[7] = static_cast<char>(authority);
    for (size_t k = 0; k < subAuthorities.size(); ++k)
        std::memcpy(sid.data() + 8 + 4 * k, &subAuthorities[k], 4);
    return sid;
}

Bytes makeAcl(const std::vector<std::pair<Bytes, ACCESS_MASK>>& allowed, BYTE flags) {
    Bytes acl(8, '\0');
    for (const auto& [sid, mask] : allowed) {
        Bytes ace(8, '\0');
        ace[0] = ACCESS_ALLOWED_ACE_TYPE;
        ace[1] = static_cast<char>(flags);
        auto size = static_cast<WORD>(8 + sid.size());
        std::memcpy(ace.data() + 2, &size, 2);
        std::memcpy(ace.data() + 4, &mask, 4);
        acl += ace + sid;
    }
    ACL header{ACL_REVISION, 0, static_cast<WORD>(acl.size()), static_cast<WORD>(allowed.size()), 0};
    std::memcpy(acl.data(), &header, sizeof header);
    return acl;
}

} // namespace

std::optional<size_t> sidSize(const void* sid, size_t available) {
    if (!sid || available < 8)
        return std::nullopt;
    const BYTE* p = bytesOf(sid);
    if (p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES)
        return std::nullopt;
    size_t size = 8 + 4 * static_cast<size_t>(p[1]);
    if (size > available)
        return std::nullopt;
    return size;
}

std::optional<size_t> aclSize(const void* acl, size_t available) {
    if (!acl || available < sizeof(ACL))
        return std::nullopt;
    auto header = load<ACL>(acl);
    if (header.AclRevision < ACL_REVISION || header.AclRevision > ACL_REVISION_DS ||
        header.AclSize < sizeof(ACL) || header.AclSize > available)
        return std::nullopt;
    const BYTE* p = bytesOf(acl);
    size_t offset = sizeof(ACL);
    for (WORD k = 0; k < header.AceCount; ++k) {
        if (offset + sizeof(ACE_HEADER) > header.AclSize)
            return std::nullopt;
        auto ace = load<ACE_HEADER>(p + offset);
        if (ace.AceSize < sizeof(ACE_HEADER) || offset + ace.AceSize > header.AclSize)
            return std::nullopt;
        if (ace.AceType == ACCESS_ALLOWED_ACE_TYPE || ace.AceType == ACCESS_DENIED_ACE_TYPE ||
            ace.AceType == SYSTEM_AUDIT_ACE_TYPE) {
            if (ace.AceSize < 8 || !sidSize(p + offset + 8, ace.AceSize - 8))
                return std::nullopt;
        }
        offset += ace.AceSize;
    }
    return header.AclSize;
}

std::optional<Descriptor> read(const void* descriptor, size_t available) {
    if (!descriptor || available < sizeof(SECURITY_DESCRIPTOR_RELATIVE))
        return std::nullopt;
    const BYTE* base = bytesOf(descriptor);
    if (base[0] != SECURITY_DESCRIPTOR_REVISION)
        return std::nullopt;
    Descriptor out;
    auto control = load<SECURITY_DESCRIPTOR_CONTROL>(base + 2);
    out.control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(control & ~SE_SELF_RELATIVE);
    const void* parts[4] = {}; // owner, group, SACL, DACL
    size_t room[4] = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
    if (control & SE_SELF_RELATIVE) {
        auto header = load<SECURITY_DESCRIPTOR_RELATIVE>(base);
        const DWORD offsets[4] = {header.Owner, header.Group, header.Sacl, header.Dacl};
        for (int k = 0; k < 4; ++k) {
            if (offsets[k] == 0)
                continue;
            if (offsets[k] >= available)
                return std::nullopt;
            parts[k] = base + offsets[k];
            room[k] = available - offsets[k];
        }
    } else {
        if (available < sizeof(SECURITY_DESCRIPTOR))
            return std::nullopt;
        auto header = load<SECURITY_DESCRIPTOR>(base);
        parts[0] = header.Owner;
        parts[1] = header.Group;
        parts[2] = header.Sacl;
        parts[3] = header.Dacl;
    }
    if (!readPart(parts[0], room[0], false, out.owner) || !readPart(parts[1], room[1], false, out.group))
        return std::nullopt;
    if (!readPart((out.control & SE_SACL_PRESENT) ? parts[2] : nullptr, room[2], true, out.sacl) ||
        !readPart((out.control & SE_DACL_PRESENT) ? parts[3] : nullptr, room[3], true, out.dacl))
        return std::nullopt;
    return out;
}

Bytes selfRelative(const Descriptor& descriptor) {
    SECURITY_DESCRIPTOR_RELATIVE header{};
    header.Revision = SECURITY_DESCRIPTOR_REVISION;
    header.Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(descriptor.control | SE_SELF_RELATIVE);
    Bytes out(sizeof header, '\0');
    auto append = [&out](const std::optional<Bytes>& part) -> DWORD {
        if (!part)
            return 0;
        auto offset = static_cast<DWORD>(out.size());
        out += *part;
        out.resize((out.size() + 3) & ~size_t{3}, '\0');
        return offset;
    };
    header.Owner = append(descriptor.owner);
    header.Group = append(descriptor.group);
    header.Sacl = (descriptor.control & SE_SACL_PRESENT) ? append(descriptor.sacl) : 0;
    header.Dacl = (descriptor.control & SE_DACL_PRESENT) ? append(descriptor.dacl) : 0;
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

namespace {

constexpr SECURITY_DESCRIPTOR_CONTROL kOwnerBits = SE_OWNER_DEFAULTED;
constexpr SECURITY_DESCRIPTOR_CONTROL kGroupBits = SE_GROUP_DEFAULTED;
constexpr SECURITY_DESCRIPTOR_CONTROL kDaclBits = SE_DACL_PRESENT | SE_DACL_DEFAULTED |
                                                  SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED |
                                                  SE_DACL_PROTECTED;
constexpr SECURITY_DESCRIPTOR_CONTROL kSaclBits = SE_SACL_PRESENT | SE_SACL_DEFAULTED |
                                                  SE_SACL_AUTO_INHERIT_REQ | SE_SACL_AUTO_INHERITED |
                                                  SE_SACL_PROTECTED;

void takePart(Descriptor& to, const Descriptor& from, SECURITY_INFORMATION information) {
    auto take = [&](SECURITY_DESCRIPTOR_CONTROL bits) {
        to.control = static_cast<SECURITY_DESCRIPTOR_CONTROL>((to.control & ~bits) | (from.control & bits));
    };
    if (information & OWNER_SECURITY_INFORMATION) {
        to.owner = from.owner;
        take(kOwnerBits);
    }
    if (information & GROUP_SECURITY_INFORMATION) {
        to.group = from.group;
        take(kGroupBits);
    }
    if (information & SACL_SECURITY_INFORMATION) {
        to.sacl = from.sacl;
        take(kSaclBits);
    }
    if (information & DACL_SECURITY_INFORMATION) {
        to.dacl = from.dacl;
        take(kDaclBits);
    }
}

} // namespace

Descriptor select(const Descriptor& descriptor, SECURITY_INFORMATION information) {
    Descriptor out;
    takePart(out, descriptor, information);
    return out;
}

Descriptor merge(const Descriptor& stored, const Descriptor& update, SECURITY_INFORMATION information) {
    Descriptor out = stored;
    takePart(out, update, information);
    return out;
}

const Descriptor& defaultKeyDescriptor() {
    static const Descriptor descriptor = [] {
        Bytes system = makeSid(5, {SECURITY_LOCAL_SYSTEM_RID});
        Bytes admins = makeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
        Bytes users = makeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});
        Descriptor d;
        d.control = SE_DACL_PRESENT;
        d.owner = admins;
        d.group = system;
        d.dacl = makeAcl({{system, KEY_ALL_ACCESS}, {admins, KEY_ALL_ACCESS}, {users, KEY_READ}},
                         CONTAINER_INHERIT_ACE);
        return d;
    }();
    return descriptor;
}

} // namespace wincompat::security
