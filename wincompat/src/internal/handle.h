// The handle table: every kernel object handed out as a HANDLE is a KernelObject kept alive by the table
// until CloseHandle.
#pragma once

#include "wincompat/types.h"

#include <memory>

namespace wincompat {

struct KernelObject {
    virtual ~KernelObject() = default;
    // WaitForSingleObject on this object; the default cannot be waited on (WAIT_FAILED,
    // ERROR_INVALID_HANDLE).
    virtual DWORD wait(DWORD milliseconds);
};

HANDLE registerHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// False (ERROR_INVALID_HANDLE) for a handle that is not in the table.
bool closeHandle(HANDLE handle);

} // namespace wincompat
