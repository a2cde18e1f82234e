// Key security: descriptors kept per key as given, handed out self-relative by part with the Windows size
// rule, and the access-control functions a caller uses to grant Everyone full access.
#include "internal/advapi32_exports.h"
#include "registry_helpers.h"

#include <cstring>

namespace {

using namespace tova::test;

std::vector<BYTE> keySecurity(HKEY key, SECURITY_INFORMATION information) {
    DWORD size = 0;
    EXPECT_EQ(RegGetKeySecurity(key, information, nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(size);
    DWORD small = size - 1;
    EXPECT_EQ(RegGetKeySecurity(key, information, buffer.data(), &small), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small, size);
    EXPECT_EQ(RegGetKeySecurity(key, information, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, buffer.size());
    return buffer;
}

PACL daclOf(std::vector<BYTE>& descriptor) {
    BOOL present = FALSE, defaulted = TRUE;
    PACL dacl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    return dacl;
}

struct Ace {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::vector<BYTE> sid;
    bool operator==(const Ace&) const = default;
};

std::vector<Ace> acesOf(PACL acl) {
    std::vector<Ace> aces;
    ACL_SIZE_INFORMATION info{};
    EXPECT_TRUE(GetAclInformation(acl, &info, sizeof info, AclSizeInformation));
    for (DWORD k = 0; k < info.AceCount; ++k) {
        void* raw = nullptr;
        EXPECT_TRUE(GetAce(acl, k, &raw));
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        auto* sid = reinterpret_cast<BYTE*>(&ace->SidStart);
        aces.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask,
                        std::vector<BYTE>(sid, sid + GetLengthSid(sid))});
    }
    return aces;
}

std::vector<BYTE> everyoneSid() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID sid = nullptr;
    EXPECT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid));
    std::vector<BYTE> bytes(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    EXPECT_EQ(FreeSid(sid), nullptr);
    return bytes;
}

// The grant of full access to Everyone as a caller builds it: the key's list merged with one explicit
// entry, set as the list of a new absolute descriptor.
LSTATUS grantEveryone(HKEY key) {
    std::vector<BYTE> current = keySecurity(key, DACL_SECURITY_INFORMATION);
    PACL oldDacl = daclOf(current);
    std::vector<BYTE> everyone = everyoneSid();
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone.data());
    PACL newDacl = nullptr;
    EXPECT_EQ(SetEntriesInAclW(1, &access, oldDacl, &newDacl), ERROR_SUCCESS);
    std::vector<BYTE> absolute(SECURITY_DESCRIPTOR_MIN_LENGTH);
    EXPECT_TRUE(InitializeSecurityDescriptor(absolute.data(), SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(SetSecurityDescriptorDacl(absolute.data(), TRUE, newDacl, FALSE));
    LSTATUS status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, absolute.data());
    LocalFree(newDacl);
    return status;
}

TEST(RegGetKeySecurity, DefaultDescriptorGivesSystemAdministratorsAndUsers) {
    ScratchKey key;
    std::vector<BYTE> descriptor = keySecurity(key.get(), DACL_SECURITY_INFORMATION);
    std::vector<Ace> aces = acesOf(daclOf(descriptor));
    ASSERT_EQ(aces.size(), 3u);
    EXPECT_EQ(aces[0].mask, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
    EXPECT_EQ(aces[2].mask, static_cast<ACCESS_MASK>(KEY_READ));
    for (const Ace& ace : aces) {
        EXPECT_EQ(ace.type, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace.flags, CONTAINER_INHERIT_ACE);
    }
    // Only the parts asked for: no owner without OWNER_SECURITY_INFORMATION.
    SECURITY_DESCRIPTOR_RELATIVE header;
    std::memcpy(&header, descriptor.data(), sizeof header);
    EXPECT_EQ(header.Owner, 0u);
    EXPECT_NE(header.Control & SE_SELF_RELATIVE, 0);
    std::vector<BYTE> withOwner =
        keySecurity(key.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    std::memcpy(&header, withOwner.data(), sizeof header);
    EXPECT_NE(header.Owner, 0u);
}

TEST(RegSetKeySecurity, GrantToEveryoneChangesOnlyThatKeyAndPersists) {
    ScratchKey key;
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(grantEveryone(key.get()), ERROR_SUCCESS);

    HKEY again = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_READ);
    std::vector<BYTE> descriptor = keySecurity(again, DACL_SECURITY_INFORMATION);
    RegCloseKey(again);
    std::vector<Ace> aces = acesOf(daclOf(descriptor));
    ASSERT_EQ(aces.size(), 4u);
    EXPECT_EQ(aces[0], (Ace{ACCESS_ALLOWED_ACE_TYPE, 3, GENERIC_ALL, everyoneSid()}));

    std::vector<BYTE> childDescriptor = keySecurity(child, DACL_SECURITY_INFORMATION);
    EXPECT_EQ(acesOf(daclOf(childDescriptor)).size(), 3u);

    // Granting again replaces Everyone's entry instead of adding one.
    ASSERT_EQ(grantEveryone(key.get()), ERROR_SUCCESS);
    descriptor = keySecurity(key.get(), DACL_SECURITY_INFORMATION);
    EXPECT_EQ(acesOf(daclOf(descriptor)).size(), 4u);
    RegCloseKey(child);
}

TEST(RegSetKeySecurity, NeedsWriteDacAndAValidDescriptor) {
    ScratchKey key;
    HKEY readOnly = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_READ | KEY_WRITE);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_EQ(RegSetKeySecurity(readOnly, DACL_SECURITY_INFORMATION, &descriptor), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
    EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr), ERROR_INVALID_PARAMETER);
    BYTE garbage[sizeof(SECURITY_DESCRIPTOR)] = {7};
    EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, garbage), ERROR_INVALID_PARAMETER);

    // A null list is kept as a null list.
    ASSERT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    std::vector<BYTE> back = keySecurity(key.get(), DACL_SECURITY_INFORMATION);
    EXPECT_EQ(daclOf(back), nullptr);
}

TEST(RegCreateKeyExW, SecurityAttributesGiveTheNewKeyItsList) {
    ScratchKey key;
    std::vector<BYTE> everyone = everyoneSid();
    BYTE aclBuffer[64];
    auto* acl = reinterpret_cast<PACL>(aclBuffer);
    ASSERT_TRUE(InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone.data()));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"Secured", 0, nullptr, 0, KEY_READ, &attributes, &created, nullptr),
              ERROR_SUCCESS);
    std::vector<BYTE> back = keySecurity(created, DACL_SECURITY_INFORMATION);
    EXPECT_EQ(acesOf(daclOf(back)), (std::vector<Ace>{{ACCESS_ALLOWED_ACE_TYPE, 0, KEY_READ, everyone}}));
    RegCloseKey(created);
}

TEST(SetEntriesInAclW, GrantMergesDenyComesFirstRevokeRemoves) {
    std::vector<BYTE> everyone = everyoneSid();
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
    std::vector<BYTE> systemBytes(static_cast<BYTE*>(system),
                                  static_cast<BYTE*>(system) + GetLengthSid(system));
    auto entry = [](ACCESS_MODE mode, DWORD mask, void* sid) {
        EXPLICIT_ACCESS_W access{};
        access.grfAccessPermissions = mask;
        access.grfAccessMode = mode;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
        return access;
    };
    EXPLICIT_ACCESS_W first[] = {entry(GRANT_ACCESS, KEY_READ, everyone.data()),
                                 entry(GRANT_ACCESS, KEY_SET_VALUE, everyone.data()),
                                 entry(DENY_ACCESS, DELETE, system)};
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(3, first, nullptr, &acl), ERROR_SUCCESS);
    EXPECT_EQ(acesOf(acl),
              (std::vector<Ace>{{ACCESS_DENIED_ACE_TYPE, 0, DELETE, systemBytes},
                                {ACCESS_ALLOWED_ACE_TYPE, 0, KEY_READ | KEY_SET_VALUE, everyone}}));
    EXPLICIT_ACCESS_W revoke[] = {entry(REVOKE_ACCESS, 0, everyone.data())};
    PACL revoked = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, revoke, acl, &revoked), ERROR_SUCCESS);
    EXPECT_EQ(acesOf(revoked), (std::vector<Ace>{{ACCESS_DENIED_ACE_TYPE, 0, DELETE, systemBytes}}));

    EXPLICIT_ACCESS_W byName = entry(GRANT_ACCESS, KEY_READ, nullptr);
    byName.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    PACL unused = nullptr;
    EXPECT_EQ(SetEntriesInAclW(1, &byName, nullptr, &unused), ERROR_INVALID_PARAMETER);
    LocalFree(acl);
    LocalFree(revoked);
    FreeSid(system);
}

TEST(Advapi32Exports, ResolveEverySecurityFunctionByName) {
    const char* names[] = {"SetEntriesInAclW",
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
                           "RegDeleteKeyExW",
                           "RegOpenKeyExW",
                           "RegQueryValueExA",
                           "RegSetValueExA"};
    auto lookup = [](std::string_view name) -> FARPROC {
        for (size_t k = 0; k < wincompat::kAdvapi32ExportCount; ++k)
            if (name == wincompat::kAdvapi32Exports[k].name)
                return wincompat::kAdvapi32Exports[k].address;
        return nullptr;
    };
    for (const char* name : names)
        EXPECT_NE(lookup(name), nullptr) << name;
    EXPECT_EQ(lookup("RegDeleteKeyExW"),
              reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RegDeleteKeyExW)));
    EXPECT_EQ(lookup("regdeletekeyexw"), nullptr);
}

} // namespace
