// The printf-style functions of the Windows C runtime: the buffer, truncation and return rules of each
// function over the shared formatting engine.
#include "wincompat/crt.h"

#include "internal/format.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

namespace {

using wincompat::renderNarrow;
using wincompat::renderWide;

std::optional<std::wstring> render(const wchar_t* format, va_list args) {
    return renderWide(format, args);
}
std::optional<std::string> render(const char* format, va_list args) {
    return renderNarrow(format, args);
}

template <class CharT>
void copyOut(CharT* buffer, const std::basic_string<CharT>& text, size_t count) {
    text.copy(buffer, count);
}

// _vscwprintf: the length the output needs, without the terminator.
template <class CharT>
int countChars(const CharT* format, va_list args) {
    auto text = render(format, args);
    if (!text || text->size() > INT_MAX) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(text->size());
}

// _vsnwprintf: at most count characters; the terminator only when there is room for it; -1 when the
// output did not fit. A null buffer with a count of 0 asks for the length.
template <class CharT>
int formatCounted(CharT* buffer, size_t count, const CharT* format, va_list args) {
    if (format == nullptr || (buffer == nullptr && count != 0)) {
        errno = EINVAL;
        return -1;
    }
    auto text = render(format, args);
    if (!text || text->size() > INT_MAX) {
        if (buffer != nullptr && count > 0)
            buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    size_t length = text->size();
    if (buffer == nullptr)
        return static_cast<int>(length);
    if (length > count) {
        copyOut(buffer, *text, count);
        return -1;
    }
    copyOut(buffer, *text, length);
    if (length < count)
        buffer[length] = 0;
    return static_cast<int>(length);
}

// _vsnwprintf_s: at most count characters (or as many as fit with _TRUNCATE), always terminated.
template <class CharT>
int formatSecure(CharT* buffer, size_t size, size_t count, const CharT* format, va_list args) {
    if (count == 0 && buffer == nullptr && size == 0)
        return 0;
    if (format == nullptr || buffer == nullptr || size == 0) {
        errno = EINVAL;
        return -1;
    }
    auto text = render(format, args);
    if (!text || text->size() > INT_MAX) {
        buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    size_t length = text->size();
    if (count != _TRUNCATE && count < size) {
        // Cut at count characters.
        size_t written = length < count ? length : count;
        copyOut(buffer, *text, written);
        buffer[written] = 0;
        return length <= count ? static_cast<int>(length) : -1;
    }
    if (length < size) {
        copyOut(buffer, *text, length);
        buffer[length] = 0;
        return static_cast<int>(length);
    }
    if (count == _TRUNCATE) {
        copyOut(buffer, *text, size - 1);
        buffer[size - 1] = 0;
        return -1;
    }
    // The buffer is too small: Windows raises an invalid-parameter error here; the caller gets an empty
    // buffer and -1.
    buffer[0] = 0;
    errno = ERANGE;
    return -1;
}

// vswprintf_s: the whole output or an empty buffer and -1.
template <class CharT>
int formatWhole(CharT* buffer, size_t size, const CharT* format, va_list args) {
    if (format == nullptr || buffer == nullptr || size == 0) {
        errno = EINVAL;
        return -1;
    }
    auto text = render(format, args);
    if (!text || text->size() > INT_MAX) {
        buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    if (text->size() >= size) {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    copyOut(buffer, *text, text->size());
    buffer[text->size()] = 0;
    return static_cast<int>(text->size());
}

} // namespace

int _vscwprintf(const wchar_t* format, va_list args) {
    return countChars(format, args);
}

int _scwprintf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = countChars(format, args);
    va_end(args);
    return n;
}

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
    return formatCounted(buffer, count, format, args);
}

int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatCounted(buffer, count, format, args);
    va_end(args);
    return n;
}

int _vsnwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, va_list args) {
    return formatSecure(buffer, sizeInWords, count, format, args);
}

int _snwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatSecure(buffer, sizeInWords, count, format, args);
    va_end(args);
    return n;
}

int vswprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, va_list args) {
    return formatWhole(buffer, sizeInWords, format, args);
}

int swprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatWhole(buffer, sizeInWords, format, args);
    va_end(args);
    return n;
}

int _vscprintf(const char* format, va_list args) {
    return countChars(format, args);
}

int _scprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = countChars(format, args);
    va_end(args);
    return n;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    return formatCounted(buffer, count, format, args);
}

int _vsnprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, va_list args) {
    return formatSecure(buffer, sizeInBytes, count, format, args);
}

int _snprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatSecure(buffer, sizeInBytes, count, format, args);
    va_end(args);
    return n;
}

int vsprintf_s(char* buffer, size_t sizeInBytes, const char* format, va_list args) {
    return formatWhole(buffer, sizeInBytes, format, args);
}

int sprintf_s(char* buffer, size_t sizeInBytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatWhole(buffer, sizeInBytes, format, args);
    va_end(args);
    return n;
}
