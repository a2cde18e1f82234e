#include "foundation/Logging/OwnModule.h"

namespace ETWLogging {

HMODULE getOwnModuleHandle() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&getOwnModuleHandle), &module))
        return nullptr;
    return module;
}

} // namespace ETWLogging
