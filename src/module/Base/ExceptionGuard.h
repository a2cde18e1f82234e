// The exception barrier of the module's entry points and of calls whose failure must not end the caller.
#pragma once

#include "module/status/ModuleStatus.h"

#include <utility>

namespace Ostrel {

// Runs body and returns its status; anything thrown becomes MODULE_STATUS_UNKNOWN_EXCEPTION, without a log
// line.
template <class Body>
ModuleStatus callWithExceptionGuard(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return MODULE_STATUS_UNKNOWN_EXCEPTION;
    }
}

} // namespace Ostrel
