// The key texts come from the build (compile definitions of this library only).
#include "foundation/config/ScrambleKeys.h"

#if !defined(TOVA_REGISTRY_SCRAMBLE_KEY) || !defined(TOVA_INI_SCRAMBLE_KEY) ||                               \
    !defined(TOVA_DEFAULT_SCRAMBLE_KEY)
#error                                                                                                       \
    "The scramble key texts are build settings: TOVA_REGISTRY_SCRAMBLE_KEY, TOVA_INI_SCRAMBLE_KEY, TOVA_DEFAULT_SCRAMBLE_KEY"
#endif

namespace Tembra {
namespace {

constexpr bool hasGuidForm(std::string_view text) {
    if (text.size() != kScrambleKeyLength || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t k = 1; k + 1 < text.size(); ++k) {
        const char c = text[k];
        const bool hyphen = k == 9 || k == 14 || k == 19 || k == 24;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (hyphen ? c != '-' : !hex)
            return false;
    }
    return true;
}

constexpr std::string_view kRegistryKey = TOVA_REGISTRY_SCRAMBLE_KEY;
constexpr std::string_view kIniKey = TOVA_INI_SCRAMBLE_KEY;
constexpr std::string_view kDefaultKey = TOVA_DEFAULT_SCRAMBLE_KEY;

static_assert(hasGuidForm(kRegistryKey), "TOVA_REGISTRY_SCRAMBLE_KEY must be a GUID in braces");
static_assert(hasGuidForm(kIniKey), "TOVA_INI_SCRAMBLE_KEY must be a GUID in braces");
static_assert(hasGuidForm(kDefaultKey), "TOVA_DEFAULT_SCRAMBLE_KEY must be a GUID in braces");

} // namespace

std::string_view registryScrambleKey() {
    return kRegistryKey;
}
std::string_view iniScrambleKey() {
    return kIniKey;
}
std::string_view defaultScrambleKey() {
    return kDefaultKey;
}

} // namespace Tembra
