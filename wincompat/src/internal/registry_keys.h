// Key handles of the registry and how a handle and a subkey path lead to keys of the store: the predefined
// keys, the 32-bit view (WOW6432Node) and the merged classes view of HKEY_CLASSES_ROOT.
#pragma once

#include "internal/registry_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef ERROR_REGISTRY_IO_FAILED
#define ERROR_REGISTRY_IO_FAILED 1016L
#endif

namespace wincompat::registry {

// The key a handle refers to. In the classes view a key may exist on the user's side
// (HKEY_CURRENT_USER\Software\Classes), on the machine's side (HKEY_LOCAL_MACHINE\SOFTWARE\Classes) or on
// both; the user's side wins.
struct KeyRef {
    KeyId key = 0;            // the key; in the classes view its user side (0: not there)
    KeyId machine = 0;        // in the classes view, the machine side (0: not there)
    bool classes = false;     // HKEY_CLASSES_ROOT or a key below it
    bool classesRoot = false; // HKEY_CLASSES_ROOT itself
};

struct OpenKey {
    KeyRef ref;
    REGSAM access = 0; // key rights, generic rights mapped
};

// The machine's store, with the current user's hive (HKEY_USERS\<user>\Software\Classes) made on first use.
Store& machineStore();
// The name of the current user's key under HKEY_USERS: the user of the process's session, ".DEFAULT" for
// a session nobody is logged on to.
std::wstring currentUserKeyName();

// Generic rights and MAXIMUM_ALLOWED become key rights; the view bits are dropped.
REGSAM mapAccess(REGSAM desired);
// The 32-bit view applies: KEY_WOW64_32KEY, or a 32-bit process that did not ask for KEY_WOW64_64KEY.
bool use32BitView(REGSAM desired);

bool isPredefined(HKEY key);
// Inside a transaction: the key behind a handle. ERROR_INVALID_HANDLE for an unknown handle,
// ERROR_KEY_DELETED when its key is gone.
LSTATUS resolve(Store& store, HKEY key, OpenKey& out);
HKEY addHandle(const OpenKey& key);
// ERROR_INVALID_HANDLE for a handle that is not open.
LSTATUS closeHandle(HKEY key);

// Splits a subkey path at "\". A trailing separator is ignored; a leading one or an empty component gives
// ERROR_BAD_PATHNAME.
LSTATUS splitPath(std::wstring_view path, std::vector<std::wstring>& components);
// The key at `components` below `from`, ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS find(Store& store, const KeyRef& from, const std::vector<std::wstring>& components, bool view32,
             KeyRef& out);
// Like find, creating what is missing (keyClass and security go to the last key when it is new). In the
// classes view a new key goes to the user's side when its parent exists there (the classes root excepted),
// else to the machine's side.
LSTATUS create(Store& store, const KeyRef& from, const std::vector<std::wstring>& components, bool view32,
               std::wstring_view keyClass, const Bytes* security, KeyRef& out, bool& created);

// The keys behind a reference, user side first.
std::vector<KeyId> sides(const KeyRef& ref);
// Where a write through the reference goes: the user side when there is one.
KeyId writeSide(const KeyRef& ref);

// The test hook: an open asking for `access` is refused on one of the reference's keys.
bool denied(Store& store, const KeyRef& ref, REGSAM access);

// Runs a registry operation, turning a failure of the database into ERROR_REGISTRY_IO_FAILED.
template <class F>
LSTATUS guarded(F&& operation) noexcept {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    } catch (...) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// Runs `body(store, transaction, open)` on the open key behind `key`, inside a transaction of the machine's
// store (a writing one when `write`): ERROR_ACCESS_DENIED when the handle lacks the rights in `needed`, the
// failure of a handle that does not resolve.
template <class Body>
LSTATUS withOpenKey(HKEY key, bool write, REGSAM needed, Body&& body) {
    return guarded([&]() -> LSTATUS {
        Store& store = machineStore();
        Store::Transaction transaction(store, write);
        OpenKey open;
        if (auto status = resolve(store, key, open))
            return status;
        if ((open.access & needed) != needed)
            return ERROR_ACCESS_DENIED;
        return body(store, transaction, open);
    });
}

} // namespace wincompat::registry
