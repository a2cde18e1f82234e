// The key texts of scrambled configuration values. They are build settings (TOVA_REGISTRY_SCRAMBLE_KEY,
// TOVA_INI_SCRAMBLE_KEY, TOVA_DEFAULT_SCRAMBLE_KEY), each 38 characters in the form of a GUID in braces; a
// cipher context is keyed with the 38 bytes, without a terminator.
#pragma once

#include <cstddef>
#include <string_view>

namespace Tembra {

// The length of every key text.
inline constexpr std::size_t kScrambleKeyLength = 38;

// The key text of scrambled registry values.
std::string_view registryScrambleKey();
// The key text of scrambled INI values.
std::string_view iniScrambleKey();
// The key text a cipher context takes when it is given none.
std::string_view defaultScrambleKey();

} // namespace Tembra
