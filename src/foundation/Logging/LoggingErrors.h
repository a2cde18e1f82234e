// The codes that the logging back ends return besides the Windows ones.
#pragma once

#include "wincompat/windows.h"

namespace ETWLogging {

constexpr DWORD LOGGING_ALREADY_INITIALIZED = 20001; // Initialize on an initialised back end
constexpr DWORD LOGGING_NOT_INITIALIZED = 20002;     // Uninitialize on a back end that is not initialised

} // namespace ETWLogging
