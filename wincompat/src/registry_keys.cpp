// Key handles, the predefined keys, the 32-bit view and the merged classes view.
#include "internal/registry_keys.h"

#include "internal/process_state.h"
#include "internal/registry_notify.h"
#include "internal/root.h"
#include "internal/text.h"

#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace wincompat::registry {
namespace {

constexpr ULONG_PTR kFirstHandle = 0x1000;

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HKEY, OpenKey> keys;
    ULONG_PTR next = kFirstHandle; // never reused, so a stale handle stays invalid
};

HandleTable& handles() {
    static auto* table = new HandleTable; // kept until exit, like the kernel handle table
    return *table;
}

KeyId ensureChild(Store& store, KeyId parent, std::wstring_view name) {
    auto id = store.child(parent, name);
    return id ? *id : store.createChild(parent, name, L"", nullptr);
}

std::optional<KeyId> walk(Store& store, KeyId from, const std::vector<std::wstring>& components) {
    KeyId at = from;
    for (const auto& name : components) {
        auto next = store.child(at, name);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return at;
}

// Number of leading components that exist below `from`, and the deepest key reached.
size_t existingPrefix(Store& store, KeyId from, const std::vector<std::wstring>& components, KeyId& deepest) {
    deepest = from;
    size_t k = 0;
    for (; k < components.size(); ++k) {
        auto next = store.child(deepest, components[k]);
        if (!next)
            break;
        deepest = *next;
    }
    return k;
}

KeyId createBelow(Store& store, KeyId from, const std::vector<std::wstring>& components,
                  std::wstring_view keyClass, const Bytes* security, bool& created) {
    KeyId at = from;
    size_t k = existingPrefix(store, from, components, at);
    created = k < components.size();
    for (; k < components.size(); ++k) {
        bool last = k + 1 == components.size();
        at = store.createChild(at, components[k], last ? keyClass : L"", last ? security : nullptr);
    }
    return at;
}

bool sharedIn32BitView(const std::wstring& name) {
    std::wstring folded = foldCase(name);
    return folded == L"wow6432node" || folded == L"classes";
}

// HKEY_LOCAL_MACHINE\SOFTWARE\<name> is HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\<name> in the 32-bit view;
// SOFTWARE itself, its Classes and WOW6432Node are shared.
std::vector<std::wstring> redirected(Store& store, KeyId from, std::vector<std::wstring> components,
                                     bool view32) {
    if (!view32 || components.empty())
        return components;
    if (from == store.localMachine()) {
        if (components.size() >= 2 && foldCase(components[0]) == L"software" &&
            !sharedIn32BitView(components[1]))
            components.insert(components.begin() + 1, L"WOW6432Node");
        return components;
    }
    auto software = store.child(store.localMachine(), L"SOFTWARE");
    if (software && from == *software && !sharedIn32BitView(components[0]))
        components.insert(components.begin(), L"WOW6432Node");
    return components;
}

std::optional<KeyId> userKey(Store& store) {
    return store.child(store.users(), currentUserKeyName());
}

std::optional<KeyId> userClasses(Store& store) {
    auto user = userKey(store);
    if (!user)
        return std::nullopt;
    return walk(store, *user, {L"Software", L"Classes"});
}

std::optional<KeyId> machineClasses(Store& store) {
    return walk(store, store.localMachine(), {L"SOFTWARE", L"Classes"});
}

} // namespace

std::wstring currentUserKeyName() {
    // The machine description is read once for each session this process runs in.
    static std::mutex mutex;
    static std::map<DWORD, std::wstring> names;
    DWORD session = processSessionId();
    std::lock_guard lock(mutex);
    auto it = names.find(session);
    if (it != names.end())
        return it->second;
    std::wstring name = L".DEFAULT";
    for (const auto& entry : machineDescription().sessions)
        if (entry.id == session && !entry.user.empty())
            name = entry.user;
    return names.emplace(session, name).first->second;
}

// True when the user's key and its "Software\Classes" stand: every process start but the machine's first
// finds them with a read and takes no write lock, so it never queues behind another process's writer.
bool userKeysStand(Store& store, const std::wstring& user) {
    Store::Transaction transaction(store, false);
    return walk(store, store.users(), {user, L"Software", L"Classes"}).has_value();
}

Store& machineStore() {
    static std::mutex mutex;
    static std::set<std::wstring> madeHives;
    Store& store = Store::machine();
    std::wstring user = currentUserKeyName();
    std::lock_guard lock(mutex);
    if (madeHives.insert(user).second) {
        try {
            if (userKeysStand(store, user))
                return store;
            Store::Transaction transaction(store, true);
            KeyId hive = ensureChild(store, store.users(), user);
            ensureChild(store, ensureChild(store, hive, L"Software"), L"Classes");
            transaction.commit();
        } catch (...) {
            madeHives.erase(user);
            throw;
        }
    }
    return store;
}

REGSAM mapAccess(REGSAM desired) {
    REGSAM access = desired & ~(KEY_WOW64_RES | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                                MAXIMUM_ALLOWED);
    if (desired & (GENERIC_READ | GENERIC_EXECUTE))
        access |= KEY_READ;
    if (desired & GENERIC_WRITE)
        access |= KEY_WRITE;
    if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED))
        access |= KEY_ALL_ACCESS;
    return access;
}

bool use32BitView(REGSAM desired) {
    if (desired & KEY_WOW64_64KEY)
        return false;
    return (desired & KEY_WOW64_32KEY) != 0 || processIs32Bit();
}

bool isPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS;
}

LSTATUS resolve(Store& store, HKEY key, OpenKey& out) {
    constexpr REGSAM kAll = KEY_ALL_ACCESS | ACCESS_SYSTEM_SECURITY;
    if (key == HKEY_LOCAL_MACHINE) {
        out = {{store.localMachine()}, kAll};
        return ERROR_SUCCESS;
    }
    if (key == HKEY_USERS) {
        out = {{store.users()}, kAll};
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CURRENT_USER) {
        auto user = userKey(store);
        if (!user)
            return ERROR_FILE_NOT_FOUND;
        out = {{*user}, kAll};
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CLASSES_ROOT) {
        KeyRef ref;
        ref.key = userClasses(store).value_or(0);
        ref.machine = machineClasses(store).value_or(0);
        ref.classes = ref.classesRoot = true;
        if (!ref.key && !ref.machine)
            return ERROR_FILE_NOT_FOUND;
        out = {ref, kAll};
        return ERROR_SUCCESS;
    }
    {
        std::lock_guard lock(handles().mutex);
        auto it = handles().keys.find(key);
        if (it == handles().keys.end())
            return ERROR_INVALID_HANDLE;
        out = it->second;
    }
    if (out.ref.key && !store.exists(out.ref.key))
        out.ref.key = 0;
    if (out.ref.machine && !store.exists(out.ref.machine))
        out.ref.machine = 0;
    return out.ref.key || out.ref.machine ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY addHandle(const OpenKey& key) {
    std::lock_guard lock(handles().mutex);
    auto handle = reinterpret_cast<HKEY>(handles().next);
    handles().next += 4;
    handles().keys.emplace(handle, key);
    return handle;
}

LSTATUS closeHandle(HKEY key) {
    {
        std::lock_guard lock(handles().mutex);
        if (handles().keys.erase(key) == 0)
            return ERROR_INVALID_HANDLE;
    }
    handleClosed(key);
    return ERROR_SUCCESS;
}

LSTATUS splitPath(std::wstring_view path, std::vector<std::wstring>& components) {
    components.clear();
    if (!path.empty() && path.front() == L'\\')
        return ERROR_BAD_PATHNAME;
    if (!path.empty() && path.back() == L'\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    size_t start = 0;
    while (true) {
        size_t end = path.find(L'\\', start);
        std::wstring_view part = path.substr(start, end == std::wstring_view::npos ? path.npos : end - start);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        components.emplace_back(part);
        if (end == std::wstring_view::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

LSTATUS find(Store& store, const KeyRef& from, const std::vector<std::wstring>& components, bool view32,
             KeyRef& out) {
    out = KeyRef{};
    if (!from.classes) {
        auto id = walk(store, from.key, redirected(store, from.key, components, view32));
        if (!id)
            return ERROR_FILE_NOT_FOUND;
        out.key = *id;
        return ERROR_SUCCESS;
    }
    out.classes = true;
    out.classesRoot = from.classesRoot && components.empty();
    if (from.key)
        out.key = walk(store, from.key, components).value_or(0);
    if (from.machine)
        out.machine = walk(store, from.machine, components).value_or(0);
    return out.key || out.machine ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS create(Store& store, const KeyRef& from, const std::vector<std::wstring>& components, bool view32,
               std::wstring_view keyClass, const Bytes* security, KeyRef& out, bool& created) {
    created = false;
    if (!from.classes) {
        out = KeyRef{};
        out.key = createBelow(store, from.key, redirected(store, from.key, components, view32), keyClass,
                              security, created);
        return ERROR_SUCCESS;
    }
    if (find(store, from, components, view32, out) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    bool userSide = false;
    if (from.key) {
        KeyId deepest;
        userSide = !from.classesRoot || existingPrefix(store, from.key, components, deepest) > 0;
    }
    if (!from.machine)
        userSide = from.key != 0;
    if (!userSide && !from.machine)
        return ERROR_FILE_NOT_FOUND;
    out = KeyRef{};
    out.classes = true;
    if (userSide)
        out.key = createBelow(store, from.key, components, keyClass, security, created);
    else
        out.machine = createBelow(store, from.machine, components, keyClass, security, created);
    return ERROR_SUCCESS;
}

std::vector<KeyId> sides(const KeyRef& ref) {
    std::vector<KeyId> keys;
    if (ref.key)
        keys.push_back(ref.key);
    if (ref.machine)
        keys.push_back(ref.machine);
    return keys;
}

KeyId writeSide(const KeyRef& ref) {
    return ref.key ? ref.key : ref.machine;
}

bool denied(Store& store, const KeyRef& ref, REGSAM access) {
    for (KeyId id : sides(ref)) {
        auto refused = store.denial(store.path(id));
        if (refused && (*refused == 0xFFFFFFFFu || (*refused & access) != 0))
            return true;
    }
    return false;
}

} // namespace wincompat::registry
