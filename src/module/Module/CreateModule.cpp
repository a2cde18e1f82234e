#include "module/Module/CreateModule.h"

#include "module/Module/TovaModuleImpl.h"

namespace Ostrel {

Module* createModule() {
    return new TovaModuleImpl(nullptr, nullptr, nullptr, nullptr);
}

} // namespace Ostrel
