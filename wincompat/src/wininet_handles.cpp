#include "internal/wininet_handles.h"

#include "wincompat/errors.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace wincompat::wininet {
namespace {

using Object = std::variant<std::shared_ptr<SessionSettings>, std::shared_ptr<Transfer>>;

struct Table {
    std::mutex mutex;
    std::unordered_map<HINTERNET, Object> objects;
    // Handle values are never reused, so a stale handle is never taken for a newer one.
    std::uintptr_t next = 0x00CC0004;
};

Table& table() {
    static Table* instance = new Table; // never destroyed: usable from any destructor at exit
    return *instance;
}

HINTERNET add(Object object) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto handle = reinterpret_cast<HINTERNET>(t.next);
    t.next += 4;
    t.objects.emplace(handle, std::move(object));
    return handle;
}

template <typename T>
std::shared_ptr<T> find(HINTERNET handle, DWORD* error) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (auto* object = std::get_if<std::shared_ptr<T>>(&it->second))
        return *object;
    *error = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
    return nullptr;
}

} // namespace

HINTERNET addSession(std::shared_ptr<SessionSettings> session) {
    return add(std::move(session));
}

HINTERNET addTransfer(std::shared_ptr<Transfer> transfer) {
    return add(std::move(transfer));
}

std::shared_ptr<SessionSettings> findSession(HINTERNET handle, DWORD* error) {
    return find<SessionSettings>(handle, error);
}

std::shared_ptr<Transfer> findTransfer(HINTERNET handle, DWORD* error) {
    return find<Transfer>(handle, error);
}

bool removeHandle(HINTERNET handle) {
    Object removed; // released outside the lock: a transfer's clean-up may take a while
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end())
        return false;
    removed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

} // namespace wincompat::wininet
