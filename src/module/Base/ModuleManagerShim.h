// The host's module manager as the module holds it: the host's context and callback, kept as given.
#pragma once

#include "module/status/ModuleStatus.h"

#include <cstdint>

namespace Ostrel {

// The host's module-manager callback: (context, request, input, output).
using ModuleManagerCallback = ModuleStatus (*)(void* context, std::uint32_t request, void* input,
                                               void* output);

namespace internal {

class ModuleManagerShim {
public:
    // Either may be null; the shim is made all the same.
    ModuleManagerShim(void* context, ModuleManagerCallback callback);
    ModuleManagerShim(const ModuleManagerShim&) = delete;
    ModuleManagerShim& operator=(const ModuleManagerShim&) = delete;
    virtual ~ModuleManagerShim();

    // Calls the host's callback as callback(context, request, null, output): the input is not passed on.
    // MODULE_STATUS_INVALID_STATE when the host gave no callback.
    virtual ModuleStatus call(std::uint32_t request, void* input, void* output);

    void* context() const { return m_context; }
    ModuleManagerCallback callback() const { return m_callback; }

private:
    void* m_context;
    ModuleManagerCallback m_callback;
};

} // namespace internal
} // namespace Ostrel
