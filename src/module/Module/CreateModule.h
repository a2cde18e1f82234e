// The module object that NewModule makes.
#pragma once

#include "module/Base/Module.h"

namespace Ostrel {

// A new TovaModuleImpl with default collaborators. Throws what its constructor throws (ModuleException when
// the host's bus library cannot be loaded).
Module* createModule();

} // namespace Ostrel
