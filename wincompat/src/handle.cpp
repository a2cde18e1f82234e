#include "internal/handle.h"

#include "wincompat/errors.h"
#include "wincompat/handleapi.h"
#include "wincompat/process.h"

#include <mutex>
#include <unordered_map>

namespace wincompat {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

HandleTable& table() {
    static auto* instance = new HandleTable; // lives until exit; handles may be closed by static destructors
    return *instance;
}

} // namespace

DWORD KernelObject::wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE registerHandle(std::shared_ptr<KernelObject> object) {
    HANDLE handle = object.get();
    std::lock_guard lock(table().mutex);
    table().objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
    std::lock_guard lock(table().mutex);
    auto it = table().objects.find(handle);
    return it == table().objects.end() ? nullptr : it->second;
}

bool closeHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> released;
    {
        std::lock_guard lock(table().mutex);
        auto it = table().objects.find(handle);
        if (it == table().objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        released = std::move(it->second);
        table().objects.erase(it);
    }
    return true; // the object goes when the last user lets it go, outside the lock
}

} // namespace wincompat

BOOL WINAPI CloseHandle(HANDLE object) {
    if (object == GetCurrentProcess())
        return TRUE;
    return wincompat::closeHandle(object) ? TRUE : FALSE;
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    auto target = wincompat::lookupHandle(object);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return target->wait(milliseconds);
}
