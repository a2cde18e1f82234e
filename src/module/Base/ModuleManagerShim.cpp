#include "module/Base/ModuleManagerShim.h"

namespace Ostrel::internal {

ModuleManagerShim::ModuleManagerShim(void* context, ModuleManagerCallback callback)
    : m_context(context), m_callback(callback) {}

ModuleManagerShim::~ModuleManagerShim() = default;

ModuleStatus ModuleManagerShim::call(std::uint32_t request, void* /*input*/, void* output) {
    if (m_callback == nullptr)
        return MODULE_STATUS_INVALID_STATE;
    return m_callback(m_context, request, nullptr, output);
}

} // namespace Ostrel::internal
