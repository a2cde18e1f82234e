// The version of the system's kernel32.dll, from its version resource.
#pragma once

#include "foundation/platform/OSProbe.h"

#include <string>

namespace Tembra::internal {

// Reads the "ProductVersion" text of kernel32.dll in the System folder; false when the resource cannot be
// loaded, the text is empty or cannot be read as a version.
bool ReadSystemKernel32Version(KernelVersion& version);

// Reads "major.minor.build.revision": the text is split at every "." and the leading digits of each of
// the first four pieces are taken in that order; missing pieces are 0. False (version unchanged) when one
// of those pieces does not start with a digit or does not fit 32 bits.
bool ParseKernelVersion(const std::wstring& text, KernelVersion& version);

} // namespace Tembra::internal
