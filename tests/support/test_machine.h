// Every test program runs on a fresh emulated machine in a temporary folder of its own.
#pragma once

#include <filesystem>

namespace tova::test {

// The machine root of this test process (WINCOMPAT_ROOT), made before main and removed at exit.
const std::filesystem::path& testMachineRoot();

} // namespace tova::test
