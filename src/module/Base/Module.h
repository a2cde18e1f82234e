// The interface of a module that the module host loads: made, initialised, started, stopped,
// uninitialised and destroyed through the module's function table.
#pragma once

#include "module/status/ModuleStatus.h"

namespace Ostrel {

class Module {
public:
    virtual ~Module() = default;

    virtual ModuleStatus initialize() = 0;
    virtual ModuleStatus start() = 0;
    virtual ModuleStatus stop() = 0;
    virtual ModuleStatus uninitialize() = 0;
};

} // namespace Ostrel
