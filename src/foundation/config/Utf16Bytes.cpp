#include "foundation/config/Utf16Bytes.h"

#include "wincompat/utf16.h"

namespace Tembra::internal {

std::string WideBytesToUtf16(const BYTE* data, std::size_t bytes) {
    return wincompat::wideBytesToUtf16Le(data, bytes);
}

std::string Utf16ToWideBytes(const BYTE* data, std::size_t bytes) {
    return wincompat::utf16LeToWideBytes(data, bytes);
}

} // namespace Tembra::internal
