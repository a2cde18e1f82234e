#include "foundation/platform/FormatString.h"

#include "wincompat/windows.h"

#include <cstdarg>
#include <vector>

namespace Tembra {

void FormatString(std::wstring& text, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatStringV(text, format, args);
    va_end(args);
}

void FormatStringV(std::wstring& text, const wchar_t* format, va_list args) {
    text.clear();
    va_list measure;
    va_copy(measure, args);
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length > 0) {
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
        va_list write;
        va_copy(write, args);
        const int written = _vsnwprintf(buffer.data(), buffer.size(), format, write);
        va_end(write);
        if (written >= 0)
            text.assign(buffer.data(), static_cast<size_t>(written));
    }
}

} // namespace Tembra
