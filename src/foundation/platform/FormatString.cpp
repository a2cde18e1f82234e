#include "foundation/platform/FormatString.h"

#include "wincompat/windows.h"

#include <cstdarg>
#include <vector>

namespace Tembra {

void FormatString(std::wstring& text, const wchar_t* format, ...) {
    text.clear();
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length > 0) {
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
        const int written = _vsnwprintf(buffer.data(), buffer.size(), format, args);
        if (written >= 0)
            text.assign(buffer.data(), static_cast<size_t>(written));
    }
    va_end(args);
}

} // namespace Tembra
