// Opening, creating, closing, enumerating and deleting registry keys.
#include "internal/registry_data.h"
#include "internal/registry_keys.h"
#include "internal/registry_notify.h"
#include "internal/registry_values.h"
#include "internal/security_descriptor.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/winreg.h"

#include <cstring>
#include <map>

using namespace wincompat::registry;

namespace {

FILETIME toFileTime(std::uint64_t time) {
    return FILETIME{static_cast<DWORD>(time & 0xFFFFFFFFu), static_cast<DWORD>(time >> 32)};
}

// Copies a name into a caller's buffer of `chars` characters (terminator included) and sets the count to
// the name's length; ERROR_MORE_DATA, with nothing changed, when it does not fit.
LSTATUS copyName(const std::wstring& name, LPWSTR buffer, LPDWORD chars) {
    if (name.size() + 1 > *chars)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// The subkeys of a reference, ordered by name; in the classes view both sides, the user's entry winning.
std::vector<SubkeyEntry> subkeysOf(Store& store, const KeyRef& ref) {
    std::map<std::wstring, SubkeyEntry> merged;
    for (KeyId id : sides(ref))
        for (auto& entry : store.subkeys(id))
            merged.emplace(wincompat::foldCase(entry.name), std::move(entry));
    std::vector<SubkeyEntry> out;
    out.reserve(merged.size());
    for (auto& [folded, entry] : merged)
        out.push_back(std::move(entry));
    return out;
}

// The values of a reference in enumeration order; in the classes view the user's first, then the machine's
// that the user's side does not have.
std::vector<ValueEntry> valuesOf(Store& store, const KeyRef& ref) {
    std::vector<ValueEntry> out;
    std::map<std::wstring, bool> seen;
    for (KeyId id : sides(ref))
        for (auto& entry : store.values(id))
            if (seen.emplace(wincompat::foldCase(entry.name), true).second)
                out.push_back(std::move(entry));
    return out;
}

bool isHiveRoot(Store& store, KeyId id) {
    auto info = store.info(id);
    return !info || info->parent == 0;
}

// withOpenKey for a call naming a subkey path below the key: `body(store, transaction, parent, components)`
// gets the path's components (none for a null path).
template <class Body>
LSTATUS withSubkeyPath(HKEY key, LPCWSTR subKey, bool write, Body&& body) {
    return withOpenKey(key, write, 0,
                       [&](Store& store, Store::Transaction& transaction, OpenKey& parent) -> LSTATUS {
                           std::vector<std::wstring> components;
                           if (subKey)
                               if (auto status = splitPath(subKey, components))
                                   return status;
                           return body(store, transaction, parent, components);
                       });
}

// The record a new key gets from the caller's security attributes: the default descriptor with the parts
// the caller's descriptor carries.
LSTATUS securityRecord(const SECURITY_ATTRIBUTES* attributes, std::optional<Bytes>& record) {
    record.reset();
    if (!attributes || !attributes->lpSecurityDescriptor)
        return ERROR_SUCCESS;
    auto given = wincompat::security::read(attributes->lpSecurityDescriptor, SIZE_MAX);
    if (!given)
        return ERROR_INVALID_SECURITY_DESCR;
    SECURITY_INFORMATION parts = 0;
    if (given->owner)
        parts |= OWNER_SECURITY_INFORMATION;
    if (given->group)
        parts |= GROUP_SECURITY_INFORMATION;
    if (given->control & SE_DACL_PRESENT)
        parts |= DACL_SECURITY_INFORMATION;
    if (given->control & SE_SACL_PRESENT)
        parts |= SACL_SECURITY_INFORMATION;
    record = wincompat::security::selfRelative(
        wincompat::security::merge(wincompat::security::defaultKeyDescriptor(), *given, parts));
    return ERROR_SUCCESS;
}

// Deletes the tree at subKey below the key; with no subKey, the key itself (or only what is below it
// when keepKey).
LSTATUS deleteTree(HKEY key, LPCWSTR subKey, bool keepKey) {
    return withSubkeyPath(key, subKey, true,
                          [&](Store& store, Store::Transaction& transaction, OpenKey& parent,
                              const std::vector<std::wstring>& components) -> LSTATUS {
                              KeyRef target = parent.ref;
                              if (!components.empty()) {
                                  if (auto status =
                                          find(store, parent.ref, components, use32BitView(0), target))
                                      return status;
                                  keepKey = false;
                              }
                              KeyId id = writeSide(target);
                              if (!keepKey && (isHiveRoot(store, id) || denied(store, KeyRef{id}, DELETE)))
                                  return ERROR_ACCESS_DENIED;
                              store.deleteTree(id, keepKey);
                              transaction.commit();
                              changed();
                              return ERROR_SUCCESS;
                          });
}

} // namespace

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return withSubkeyPath(key, subKey, false,
                          [&](Store& store, Store::Transaction&, OpenKey& parent,
                              const std::vector<std::wstring>& components) -> LSTATUS {
                              if (components.empty() && isPredefined(key)) {
                                  *result = key;
                                  return ERROR_SUCCESS;
                              }
                              KeyRef target;
                              if (auto status =
                                      find(store, parent.ref, components, use32BitView(desired), target))
                                  return status;
                              REGSAM access = mapAccess(desired);
                              if (denied(store, target, access))
                                  return ERROR_ACCESS_DENIED;
                              *result = addHandle({target, access});
                              return ERROR_SUCCESS;
                          });
}

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                               REGSAM desired, const SECURITY_ATTRIBUTES* securityAttributes, PHKEY result,
                               LPDWORD disposition) {
    if (!result || !subKey || reserved != 0 || (options & REG_OPTION_CREATE_LINK))
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return guarded([&]() -> LSTATUS {
        std::optional<Bytes> security;
        if (auto status = securityRecord(securityAttributes, security))
            return status;
        return withSubkeyPath(
            key, subKey, true,
            [&](Store& store, Store::Transaction& transaction, OpenKey& parent,
                const std::vector<std::wstring>& components) -> LSTATUS {
                if (components.empty() && isPredefined(key)) {
                    *result = key;
                    if (disposition)
                        *disposition = REG_OPENED_EXISTING_KEY;
                    return ERROR_SUCCESS;
                }
                REGSAM access = mapAccess(desired);
                bool view32 = use32BitView(desired);
                KeyRef target;
                bool exists = find(store, parent.ref, components, view32, target) == ERROR_SUCCESS;
                if (!exists && !(parent.access & KEY_CREATE_SUB_KEY))
                    return ERROR_ACCESS_DENIED;
                bool created = false;
                if (!exists) {
                    if (auto status = create(store, parent.ref, components, view32, keyClass ? keyClass : L"",
                                             security ? &*security : nullptr, target, created))
                        return status;
                } else if (denied(store, target, access)) {
                    return ERROR_ACCESS_DENIED;
                }
                transaction.commit();
                if (created)
                    changed();
                *result = addHandle({target, access});
                if (disposition)
                    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
                return ERROR_SUCCESS;
            });
    });
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    if (isPredefined(key))
        return ERROR_SUCCESS;
    return closeHandle(key);
}

LSTATUS WINAPI RegFlushKey(HKEY key) {
    // Every change is committed to the database when its call returns.
    return withOpenKey(key, false, 0,
                       [](Store&, Store::Transaction&, OpenKey&) -> LSTATUS { return ERROR_SUCCESS; });
}

LSTATUS WINAPI RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD) {
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return withSubkeyPath(
        key, subKey, true,
        [&](Store& store, Store::Transaction& transaction, OpenKey& parent,
            const std::vector<std::wstring>& components) -> LSTATUS {
            KeyRef target = parent.ref;
            if (!components.empty())
                if (auto status = find(store, parent.ref, components, use32BitView(desired), target))
                    return status;
            KeyId id = writeSide(target);
            if (isHiveRoot(store, id) || denied(store, KeyRef{id}, DELETE) || store.hasSubkeys(id))
                return ERROR_ACCESS_DENIED;
            store.deleteKey(id);
            transaction.commit();
            changed();
            return ERROR_SUCCESS;
        });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return RegDeleteKeyExW(key, subKey, 0, 0);
}

LSTATUS WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return deleteTree(key, subKey, true);
}

LSTATUS WINAPI SHDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return deleteTree(key, subKey, false);
}

LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                             LPWSTR keyClass, LPDWORD classChars, PFILETIME lastWriteTime) {
    if (!name || !nameChars || reserved || (keyClass && !classChars))
        return ERROR_INVALID_PARAMETER;
    return withOpenKey(
        key, false, KEY_ENUMERATE_SUB_KEYS, [&](Store& store, Store::Transaction&, OpenKey& open) -> LSTATUS {
            auto subkeys = subkeysOf(store, open.ref);
            if (index >= subkeys.size())
                return ERROR_NO_MORE_ITEMS;
            const SubkeyEntry& entry = subkeys[index];
            if (entry.name.size() + 1 > *nameChars || (keyClass && entry.keyClass.size() + 1 > *classChars))
                return ERROR_MORE_DATA;
            copyName(entry.name, name, nameChars);
            if (keyClass)
                copyName(entry.keyClass, keyClass, classChars);
            if (lastWriteTime)
                *lastWriteTime = toFileTime(entry.writeTime);
            return ERROR_SUCCESS;
        });
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved,
                                LPDWORD subKeys, LPDWORD maxSubKeyChars, LPDWORD maxClassChars,
                                LPDWORD values, LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                                LPDWORD securityDescriptorBytes, PFILETIME lastWriteTime) {
    if (reserved || (keyClass && !classChars))
        return ERROR_INVALID_PARAMETER;
    return withOpenKey(
        key, false, KEY_QUERY_VALUE, [&](Store& store, Store::Transaction&, OpenKey& open) -> LSTATUS {
            KeyId main = writeSide(open.ref);
            auto info = store.info(main);
            if (!info)
                return ERROR_KEY_DELETED;
            if (classChars) {
                if (keyClass) {
                    if (auto status = copyName(info->keyClass, keyClass, classChars))
                        return status;
                } else {
                    *classChars = static_cast<DWORD>(info->keyClass.size());
                }
            }
            auto subkeys = subkeysOf(store, open.ref);
            auto entries = valuesOf(store, open.ref);
            DWORD longestKey = 0, longestClass = 0, longestName = 0, largestData = 0;
            std::uint64_t newest = info->writeTime;
            for (const auto& entry : subkeys) {
                longestKey = std::max(longestKey, static_cast<DWORD>(entry.name.size()));
                longestClass = std::max(longestClass, static_cast<DWORD>(entry.keyClass.size()));
            }
            for (const auto& entry : entries) {
                longestName = std::max(longestName, static_cast<DWORD>(entry.name.size()));
                largestData =
                    std::max(largestData, static_cast<DWORD>(toWide(entry.type, entry.data).size()));
            }
            for (KeyId id : sides(open.ref))
                if (auto side = store.info(id))
                    newest = std::max(newest, side->writeTime);
            if (subKeys)
                *subKeys = static_cast<DWORD>(subkeys.size());
            if (maxSubKeyChars)
                *maxSubKeyChars = longestKey;
            if (maxClassChars)
                *maxClassChars = longestClass;
            if (values)
                *values = static_cast<DWORD>(entries.size());
            if (maxValueNameChars)
                *maxValueNameChars = longestName;
            if (maxValueBytes)
                *maxValueBytes = largestData;
            if (securityDescriptorBytes) {
                auto record = store.security(main);
                *securityDescriptorBytes = static_cast<DWORD>(
                    record ? record->size()
                           : wincompat::security::selfRelative(wincompat::security::defaultKeyDescriptor())
                                 .size());
            }
            if (lastWriteTime)
                *lastWriteTime = toFileTime(newest);
            return ERROR_SUCCESS;
        });
}

namespace wincompat::registry {

LSTATUS queryValue(HKEY key, std::wstring_view name, DWORD& type, Bytes& stored) {
    return withOpenKey(key, false, KEY_QUERY_VALUE,
                       [&](Store& store, Store::Transaction&, OpenKey& open) -> LSTATUS {
                           for (KeyId id : sides(open.ref))
                               if (auto entry = store.value(id, name)) {
                                   type = entry->type;
                                   stored = std::move(entry->data);
                                   return ERROR_SUCCESS;
                               }
                           return ERROR_FILE_NOT_FOUND;
                       });
}

LSTATUS setValue(HKEY key, std::wstring_view name, DWORD type, const Bytes& stored) {
    return withOpenKey(key, true, KEY_SET_VALUE,
                       [&](Store& store, Store::Transaction& transaction, OpenKey& open) -> LSTATUS {
                           store.setValue(writeSide(open.ref), name, type, stored);
                           transaction.commit();
                           changed();
                           return ERROR_SUCCESS;
                       });
}

} // namespace wincompat::registry

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataBytes) {
    if (reserved || (data && !dataBytes))
        return ERROR_INVALID_PARAMETER;
    DWORD storedType = REG_NONE;
    Bytes stored;
    if (auto status = queryValue(key, valueName ? valueName : L"", storedType, stored))
        return status;
    if (type)
        *type = storedType;
    return guarded([&] { return deliver(toWide(storedType, stored), data, dataBytes); });
}

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataBytes) {
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    if (!data && dataBytes)
        return ERROR_NOACCESS;
    return guarded(
        [&] { return setValue(key, valueName ? valueName : L"", type, fromWide(type, data, dataBytes)); });
}

LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return withOpenKey(key, true, KEY_SET_VALUE,
                       [&](Store& store, Store::Transaction& transaction, OpenKey& open) -> LSTATUS {
                           std::wstring_view name = valueName ? valueName : L"";
                           for (KeyId id : sides(open.ref))
                               if (store.deleteValue(id, name)) {
                                   transaction.commit();
                                   changed();
                                   return ERROR_SUCCESS;
                               }
                           return ERROR_FILE_NOT_FOUND;
                       });
}

LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameChars,
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
    if (!valueName || !valueNameChars || reserved || (data && !dataBytes))
        return ERROR_INVALID_PARAMETER;
    return withOpenKey(key, false, KEY_QUERY_VALUE,
                       [&](Store& store, Store::Transaction&, OpenKey& open) -> LSTATUS {
                           auto entries = valuesOf(store, open.ref);
                           if (index >= entries.size())
                               return ERROR_NO_MORE_ITEMS;
                           const ValueEntry& entry = entries[index];
                           if (auto status = copyName(entry.name, valueName, valueNameChars))
                               return status;
                           if (type)
                               *type = entry.type;
                           return deliver(toWide(entry.type, entry.data), data, dataBytes);
                       });
}
