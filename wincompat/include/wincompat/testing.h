// Hooks for tests and tools of this project; the system's own code never includes this header.
#pragma once

#include "wincompat/types.h"

#include <filesystem>
#include <string>
#include <vector>

namespace wincompat::testing {

// Lines sent to OutputDebugStringW/A since the last call, in order (wide text).
std::vector<std::wstring> takeDebugOutput();

} // namespace wincompat::testing
