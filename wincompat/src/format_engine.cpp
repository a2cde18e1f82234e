// The printf-style engine with the Windows C runtime's rules. Each conversion is parsed here and its
// argument taken with the type the Windows rules give it; numbers are then rendered by the C library one
// conversion at a time, texts and characters are converted and padded here (so that narrow texts inside a
// wide format are read as UTF-8 whatever the C library's locale).
#include "internal/format.h"

#include "internal/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace wincompat {
namespace {

enum class Size { None, Char, Short, Long, LongLong, LongDouble, SizeT, IntMax, PtrDiff, Wide };

struct Conversion {
    std::string flags;  // any of "-+ #0"
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    Size size = Size::None;
    char type = 0; // the conversion letter

    bool leftAlign() const { return flags.find('-') != std::string::npos; }
    bool zeroPad() const { return flags.find('0') != std::string::npos; }
};

struct Args {
    va_list ap;
};

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

template <class CharT>
int parseNumber(const CharT*& p) {
    long long value = 0;
    while (isDigit(static_cast<wchar_t>(*p))) {
        value = value * 10 + (*p - '0');
        if (value > 0x7FFFFFFF)
            value = 0x7FFFFFFF;
        ++p;
    }
    return static_cast<int>(value);
}

// Parses the part of a conversion after '%'. Returns false for a format the Windows runtime rejects.
template <class CharT>
bool parseConversion(const CharT*& p, Conversion& conv, Args& args) {
    for (;; ++p) {
        wchar_t c = static_cast<wchar_t>(*p);
        if (c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0') {
            if (conv.flags.find(static_cast<char>(c)) == std::string::npos)
                conv.flags += static_cast<char>(c);
        } else {
            break;
        }
    }
    if (*p == '*') {
        ++p;
        int width = va_arg(args.ap, int);
        if (width < 0) {
            if (!conv.leftAlign())
                conv.flags += '-';
            width = width == -0x7FFFFFFF - 1 ? 0x7FFFFFFF : -width;
        }
        conv.width = width;
    } else if (isDigit(static_cast<wchar_t>(*p))) {
        conv.width = parseNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            int precision = va_arg(args.ap, int);
            conv.precision = precision < 0 ? -1 : precision;
        } else {
            conv.precision = parseNumber(p);
        }
    }
    switch (static_cast<wchar_t>(*p)) {
    case L'h':
        ++p;
        if (*p == 'h') {
            ++p;
            conv.size = Size::Char;
        } else {
            conv.size = Size::Short;
        }
        break;
    case L'l':
        ++p;
        if (*p == 'l') {
            ++p;
            conv.size = Size::LongLong;
        } else {
            conv.size = Size::Long;
        }
        break;
    case L'L':
        ++p;
        conv.size = Size::LongDouble;
        break;
    case L'w':
        ++p;
        conv.size = Size::Wide;
        break;
    case L'j':
        ++p;
        conv.size = Size::IntMax;
        break;
    case L'z':
        ++p;
        conv.size = Size::SizeT;
        break;
    case L't':
        ++p;
        conv.size = Size::PtrDiff;
        break;
    case L'I':
        ++p;
        if (p[0] == '6' && p[1] == '4') {
            p += 2;
            conv.size = Size::LongLong;
        } else if (p[0] == '3' && p[1] == '2') {
            p += 2;
            conv.size = Size::None;
        } else {
            conv.size = Size::SizeT;
        }
        break;
    default:
        break;
    }
    wchar_t letter = static_cast<wchar_t>(*p);
    if (letter == 0 || letter > 0x7F)
        return false;
    conv.type = static_cast<char>(letter);
    ++p;
    return true;
}

template <class CharT>
void appendAscii(std::basic_string<CharT>& out, std::string_view text) {
    for (char c : text)
        out += static_cast<CharT>(static_cast<unsigned char>(c));
}

// Appends a rendered number; false when the C library could not render it.
template <class CharT>
bool appendNumber(std::basic_string<CharT>& out, const std::optional<std::string>& text) {
    if (!text)
        return false;
    appendAscii(out, *text);
    return true;
}

// Renders one numeric conversion through the C library.
template <class T>
std::optional<std::string> renderNumber(const Conversion& conv, const char* lengthModifier, T value) {
    std::string format = "%" + conv.flags;
    if (conv.width >= 0)
        format += std::to_string(conv.width);
    if (conv.precision >= 0)
        format += "." + std::to_string(conv.precision);
    format += lengthModifier;
    format += conv.type;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length < 0)
        return std::nullopt;
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), value);
#pragma GCC diagnostic pop
    return text;
}

long long takeSigned(const Conversion& conv, Args& args) {
    switch (conv.size) {
    case Size::Char:
        return static_cast<signed char>(va_arg(args.ap, int));
    case Size::Short:
        return static_cast<short>(va_arg(args.ap, int));
    case Size::LongLong:
    case Size::LongDouble:
        return va_arg(args.ap, long long);
    case Size::IntMax:
        return static_cast<long long>(va_arg(args.ap, intmax_t));
    case Size::SizeT:
    case Size::PtrDiff:
        return static_cast<long long>(va_arg(args.ap, ptrdiff_t));
    default: // none, "l" (32 bits as on Windows), "I32"
        return va_arg(args.ap, int);
    }
}

unsigned long long takeUnsigned(const Conversion& conv, Args& args) {
    switch (conv.size) {
    case Size::Char:
        return static_cast<unsigned char>(va_arg(args.ap, unsigned int));
    case Size::Short:
        return static_cast<unsigned short>(va_arg(args.ap, unsigned int));
    case Size::LongLong:
    case Size::LongDouble:
        return va_arg(args.ap, unsigned long long);
    case Size::IntMax:
        return static_cast<unsigned long long>(va_arg(args.ap, uintmax_t));
    case Size::SizeT:
    case Size::PtrDiff:
        return static_cast<unsigned long long>(va_arg(args.ap, size_t));
    default:
        return va_arg(args.ap, unsigned int);
    }
}

// Applies width and alignment to a rendered text or character.
template <class CharT>
void appendPadded(std::basic_string<CharT>& out, const std::basic_string<CharT>& text, size_t units,
                  const Conversion& conv) {
    size_t width = conv.width > 0 ? static_cast<size_t>(conv.width) : 0;
    size_t padding = width > units ? width - units : 0;
    if (conv.leftAlign()) {
        out += text;
        out.append(padding, static_cast<CharT>(' '));
    } else {
        out.append(padding, static_cast<CharT>(conv.zeroPad() ? '0' : ' '));
        out += text;
    }
}

// Whether a text or character conversion takes the other width of text than the function's own.
bool takesNarrow(const Conversion& conv, bool wideFunction) {
    bool upper = conv.type == 'S' || conv.type == 'C';
    if (conv.size == Size::Short)
        return true;
    if (conv.size == Size::Long || conv.size == Size::Wide)
        return false;
    // Unsized: "%s" is the function's own width, "%S" the other one.
    return wideFunction ? upper : !upper;
}

template <class CharT>
void appendNarrowText(std::basic_string<CharT>& out, const char* text, const Conversion& conv) {
    if (text == nullptr)
        text = "(null)";
    size_t length =
        conv.precision >= 0 ? strnlen(text, static_cast<size_t>(conv.precision)) : std::strlen(text);
    if constexpr (sizeof(CharT) == 1) {
        std::string part(text, length);
        appendPadded(out, part, length, conv);
    } else {
        std::wstring part = fromUtf8(std::string_view(text, length));
        appendPadded(out, part, part.size(), conv);
    }
}

template <class CharT>
void appendWideText(std::basic_string<CharT>& out, const wchar_t* text, const Conversion& conv) {
    if (text == nullptr)
        text = L"(null)";
    size_t length =
        conv.precision >= 0 ? wcsnlen(text, static_cast<size_t>(conv.precision)) : std::wcslen(text);
    if constexpr (sizeof(CharT) == 1) {
        std::string part = toUtf8(std::wstring_view(text, length));
        if (conv.precision >= 0 && part.size() > static_cast<size_t>(conv.precision)) {
            // Precision counts bytes here: cut at the last whole character that fits.
            size_t cut = static_cast<size_t>(conv.precision);
            while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80)
                --cut;
            part.resize(cut);
        }
        appendPadded(out, part, part.size(), conv);
    } else {
        std::wstring part(text, length);
        appendPadded(out, part, part.size(), conv);
    }
}

template <class CharT>
std::optional<std::basic_string<CharT>> render(const CharT* format, va_list source) {
    if (format == nullptr)
        return std::nullopt;
    constexpr bool wideFunction = sizeof(CharT) != 1;
    Args args;
    va_copy(args.ap, source);
    std::basic_string<CharT> out;
    bool ok = true;
    for (const CharT* p = format; ok && *p != 0;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += *p++;
            continue;
        }
        Conversion conv;
        if (!parseConversion(p, conv, args)) {
            ok = false;
            break;
        }
        switch (conv.type) {
        case '%': // "%%" with flags or a width in between
            out += static_cast<CharT>('%');
            break;
        case 'd':
        case 'i':
            ok = appendNumber(out, renderNumber(conv, "ll", takeSigned(conv, args)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            ok = appendNumber(out, renderNumber(conv, "ll", takeUnsigned(conv, args)));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (conv.size == Size::LongDouble)
                ok = appendNumber(out, renderNumber(conv, "L", va_arg(args.ap, long double)));
            else
                ok = appendNumber(out, renderNumber(conv, "", va_arg(args.ap, double)));
            break;
        case 'p': {
            // As Windows prints pointers: all hexadecimal digits of the address, upper case.
            auto value = reinterpret_cast<uintptr_t>(va_arg(args.ap, void*));
            char digits[2 * sizeof(uintptr_t) + 1];
            std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(uintptr_t)),
                          static_cast<unsigned long long>(value));
            std::basic_string<CharT> text;
            appendAscii(text, digits);
            Conversion padding = conv;
            padding.flags.erase(std::remove(padding.flags.begin(), padding.flags.end(), '0'),
                                padding.flags.end());
            appendPadded(out, text, text.size(), padding);
            break;
        }
        case 's':
        case 'S':
            if (takesNarrow(conv, wideFunction))
                appendNarrowText(out, va_arg(args.ap, const char*), conv);
            else
                appendWideText(out, va_arg(args.ap, const wchar_t*), conv);
            break;
        case 'c':
        case 'C': {
            Conversion charConversion = conv;
            charConversion.precision = -1;
            if (takesNarrow(conv, wideFunction)) {
                char c = static_cast<char>(va_arg(args.ap, int));
                if constexpr (wideFunction) {
                    std::wstring text(1, static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c)
                                                                              : L'\xFFFD');
                    appendPadded(out, text, 1, charConversion);
                } else {
                    appendPadded(out, std::string(1, c), 1, charConversion);
                }
            } else {
                auto c = static_cast<wchar_t>(va_arg(args.ap, wint_t));
                if constexpr (wideFunction) {
                    appendPadded(out, std::wstring(1, c), 1, charConversion);
                } else {
                    std::string text = c == 0 ? std::string(1, '\0') : toUtf8(std::wstring_view(&c, 1));
                    appendPadded(out, text, text.size(), charConversion);
                }
            }
            break;
        }
        default: // "%n" is refused as the Windows runtime does by default; anything else is unknown.
            ok = false;
            break;
        }
    }
    va_end(args.ap);
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::wstring> renderWide(const wchar_t* format, va_list args) {
    return render(format, args);
}

std::optional<std::string> renderNarrow(const char* format, va_list args) {
    return render(format, args);
}

} // namespace wincompat
