// The version-resource record that the build embeds in a deliverable (ELF section ".wcrsrc") and that a
// plain resource file carries (System32\kernel32.dll of the machine).
#pragma once

#include "wincompat/types.h"

#include <filesystem>
#include <string>
#include <vector>

namespace wincompat {

struct MachineDescription;

// Writes <system32>/kernel32.dll with FileVersion and ProductVersion "major.minor.build.revision" of the
// machine description, translation 0409/04B0.
void writeKernel32Version(const std::filesystem::path& system32, const MachineDescription& description);

} // namespace wincompat
