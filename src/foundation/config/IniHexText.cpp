#include "foundation/config/IniHexText.h"

#include <cstdio>
#include <cwchar>

namespace Tembra::internal {

bool scanHexBytes(const std::wstring& text, BYTE* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        bytes[i] = 0;
    for (size_t i = 0; i < count && 2 * i < text.size(); ++i) {
        unsigned int value = 0;
        const int read = std::swscanf(text.c_str() + 2 * i, L"%2x", &value);
        if (read == EOF)
            return false;
        bytes[i] = read == 1 ? static_cast<BYTE>(value) : 0;
    }
    return true;
}

} // namespace Tembra::internal
