// The string functions of the Windows C runtime: the secure copies with their error codes, comparisons
// that ignore case as the runtime's "C" locale does (ASCII letters), number parsing and path splitting.
#include "wincompat/crt.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace {

// The secure copies' "truncated" result.
constexpr errno_t kTruncated = 80; // STRUNCATE

template <class CharT>
size_t length(const CharT* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

template <class CharT>
errno_t copy(CharT* dest, size_t size, const CharT* src) {
    if (dest == nullptr || size == 0)
        return EINVAL;
    if (src == nullptr) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t n = length(src);
    if (n >= size) {
        dest[0] = 0;
        return ERANGE;
    }
    std::memmove(dest, src, (n + 1) * sizeof(CharT));
    return 0;
}

template <class CharT>
errno_t copyCounted(CharT* dest, size_t size, const CharT* src, size_t count) {
    if (count == 0 && dest == nullptr && size == 0)
        return 0;
    if (dest == nullptr || size == 0)
        return EINVAL;
    if (count == 0) {
        dest[0] = 0;
        return 0;
    }
    if (src == nullptr) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t n = 0;
    size_t limit = count == _TRUNCATE ? size : count;
    while (n < limit && src[n] != 0)
        ++n;
    if (count == _TRUNCATE) {
        if (n < size) {
            std::memmove(dest, src, n * sizeof(CharT));
            dest[n] = 0;
            return 0;
        }
        std::memmove(dest, src, (size - 1) * sizeof(CharT));
        dest[size - 1] = 0;
        return kTruncated;
    }
    if (n >= size) {
        dest[0] = 0;
        return ERANGE;
    }
    std::memmove(dest, src, n * sizeof(CharT));
    dest[n] = 0;
    return 0;
}

template <class CharT>
int lowerAscii(CharT c) {
    auto value = static_cast<int>(c);
    if constexpr (sizeof(CharT) == 1)
        value = static_cast<unsigned char>(c);
    return (value >= 'A' && value <= 'Z') ? value + ('a' - 'A') : value;
}

template <class CharT>
int compareIgnoringCase(const CharT* a, const CharT* b, size_t count) {
    if (a == nullptr || b == nullptr) {
        errno = EINVAL;
        return 0x7FFFFFFF; // _NLSCMPERROR
    }
    for (size_t i = 0; i < count; ++i) {
        int x = lowerAscii(a[i]);
        int y = lowerAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            break;
    }
    return 0;
}

// Leading blanks, an optional sign, decimal digits; the result saturates at the 32-bit bounds.
std::int32_t parseDecimal(const wchar_t* text) {
    if (text == nullptr) {
        errno = EINVAL;
        return 0;
    }
    const wchar_t* p = text;
    while (*p == L' ' || (*p >= L'\t' && *p <= L'\r'))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    bool overflow = false;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        if (value > 0x80000000LL) {
            overflow = true;
            value = 0x80000000LL;
        }
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX) {
        value = INT32_MAX;
        overflow = true;
    }
    if (overflow)
        errno = ERANGE;
    return static_cast<std::int32_t>(value);
}

// One part of a split path into its buffer; false when it does not fit.
bool putPart(std::wstring_view part, wchar_t* buffer, size_t size) {
    if (buffer == nullptr)
        return true;
    if (part.size() >= size)
        return false;
    part.copy(buffer, part.size());
    buffer[part.size()] = 0;
    return true;
}

void clearPart(wchar_t* buffer, size_t size) {
    if (buffer != nullptr && size > 0)
        buffer[0] = 0;
}

} // namespace

errno_t wcscpy_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src) {
    return copy(dest, sizeInWords, src);
}

errno_t wcsncpy_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src, size_t count) {
    return copyCounted(dest, sizeInWords, src, count);
}

errno_t wcscat_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src) {
    if (dest == nullptr || sizeInWords == 0)
        return EINVAL;
    if (src == nullptr) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t used = wcsnlen(dest, sizeInWords);
    if (used == sizeInWords) { // not terminated within its buffer
        dest[0] = 0;
        return EINVAL;
    }
    size_t n = std::wcslen(src);
    if (used + n >= sizeInWords) {
        dest[0] = 0;
        return ERANGE;
    }
    std::wmemmove(dest + used, src, n + 1);
    return 0;
}

errno_t strcpy_s(char* dest, size_t sizeInBytes, const char* src) {
    return copy(dest, sizeInBytes, src);
}

errno_t strncpy_s(char* dest, size_t sizeInBytes, const char* src, size_t count) {
    return copyCounted(dest, sizeInBytes, src, count);
}

int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    return compareIgnoringCase(a, b, SIZE_MAX);
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count) {
    if (count == 0)
        return 0;
    return compareIgnoringCase(a, b, count);
}

int _stricmp(const char* a, const char* b) {
    return compareIgnoringCase(a, b, SIZE_MAX);
}

int _strnicmp(const char* a, const char* b, size_t count) {
    if (count == 0)
        return 0;
    return compareIgnoringCase(a, b, count);
}

int _wtoi(const wchar_t* text) {
    return parseDecimal(text);
}

long _wtol(const wchar_t* text) {
    return parseDecimal(text);
}

errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, size_t driveSize, wchar_t* dir, size_t dirSize,
                      wchar_t* fname, size_t fnameSize, wchar_t* ext, size_t extSize) {
    auto badPair = [](const wchar_t* buffer, size_t size) { return (buffer == nullptr) != (size == 0); };
    if (path == nullptr || badPair(drive, driveSize) || badPair(dir, dirSize) || badPair(fname, fnameSize) ||
        badPair(ext, extSize)) {
        clearPart(drive, driveSize);
        clearPart(dir, dirSize);
        clearPart(fname, fnameSize);
        clearPart(ext, extSize);
        return EINVAL;
    }
    std::wstring_view rest(path);
    std::wstring_view drivePart;
    if (rest.size() >= 2 && rest[1] == L':') {
        drivePart = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    size_t slash = rest.find_last_of(L"\\/");
    std::wstring_view dirPart =
        slash == std::wstring_view::npos ? std::wstring_view() : rest.substr(0, slash + 1);
    std::wstring_view name = rest.substr(dirPart.size());
    size_t dot = name.rfind(L'.');
    std::wstring_view extPart = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot);
    std::wstring_view fnamePart = name.substr(0, name.size() - extPart.size());

    if (putPart(drivePart, drive, driveSize) && putPart(dirPart, dir, dirSize) &&
        putPart(fnamePart, fname, fnameSize) && putPart(extPart, ext, extSize))
        return 0;
    clearPart(drive, driveSize);
    clearPart(dir, dirSize);
    clearPart(fname, fnameSize);
    clearPart(ext, extSize);
    return ERANGE;
}
