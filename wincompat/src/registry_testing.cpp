// The registry's test hooks.
#include "internal/registry_keys.h"

#include "wincompat/testing_registry.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace wincompat::testing {
namespace {

std::wstring fullPath(HKEY root, std::wstring_view path) {
    std::wstring prefix;
    if (root == HKEY_LOCAL_MACHINE)
        prefix = L"HKEY_LOCAL_MACHINE";
    else if (root == HKEY_USERS)
        prefix = L"HKEY_USERS";
    else if (root == HKEY_CURRENT_USER)
        prefix = L"HKEY_USERS\\" + registry::currentUserKeyName();
    else if (root == HKEY_CLASSES_ROOT)
        prefix = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
    else
        throw std::invalid_argument("registry denial: not a predefined key");
    while (!path.empty() && path.back() == L'\\')
        path.remove_suffix(1);
    return path.empty() ? prefix : prefix + L"\\" + std::wstring(path);
}

void setDenial(HKEY root, std::wstring_view path, std::optional<REGSAM> access) {
    registry::Store& store = registry::machineStore();
    registry::Store::Transaction transaction(store, true);
    store.setDenial(fullPath(root, path), access);
    transaction.commit();
}

} // namespace

void denyRegistryKey(HKEY root, std::wstring_view path, REGSAM access) {
    setDenial(root, path, access);
}

void allowRegistryKey(HKEY root, std::wstring_view path) {
    setDenial(root, path, std::nullopt);
}

} // namespace wincompat::testing
