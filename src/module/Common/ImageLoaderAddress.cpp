#include "module/Common/ImageLoaderAddress.h"

#include <cstdint>

namespace Dravik::ImageAddress {
namespace {

bool isAsciiDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool isAsciiHexDigit(wchar_t c) {
    return isAsciiDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

wchar_t asciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool equalsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// Appends the character of a code point (a surrogate pair above the basic plane); false for code points
// that are no characters of XML text.
bool appendCodePoint(std::uint32_t codePoint, std::wstring& out) {
    const bool allowed = codePoint == 0x9 || codePoint == 0xA || codePoint == 0xD ||
                         (codePoint >= 0x20 && codePoint <= 0xD7FF) ||
                         (codePoint >= 0xE000 && codePoint <= 0xFFFD) ||
                         (codePoint >= 0x10000 && codePoint <= 0x10FFFF);
    if (!allowed)
        return false;
    if (codePoint < 0x10000) {
        out += static_cast<wchar_t>(codePoint);
    } else {
        codePoint -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
        out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
    }
    return true;
}

// The character of a numeric reference's digits ("#65" or "#x41"); false when malformed or out of range.
bool appendNumericReference(std::wstring_view body, std::wstring& out) {
    const bool hex = body.size() > 1 && (body[1] == L'x' || body[1] == L'X');
    const std::wstring_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty())
        return false;
    std::uint32_t value = 0;
    for (wchar_t c : digits) {
        if (hex ? !isAsciiHexDigit(c) : !isAsciiDigit(c))
            return false;
        const std::uint32_t digit = isAsciiDigit(c) ? c - L'0' : asciiLower(c) - L'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF)
            return false;
    }
    return appendCodePoint(value, out);
}

// A host name as DNS writes it: labels of letters, digits and hyphens separated by single dots.
bool isHostName(std::wstring_view host) {
    if (host.empty() || host.front() == L'.' || host.back() == L'.')
        return false;
    wchar_t previous = L'.';
    for (wchar_t c : host) {
        const bool letterOrDigit = isAsciiDigit(c) || (asciiLower(c) >= L'a' && asciiLower(c) <= L'z');
        if (!letterOrDigit && c != L'-' && c != L'.')
            return false;
        if (c == L'.' && previous == L'.')
            return false;
        previous = c;
    }
    return true;
}

bool isImageServerHost(std::wstring_view host) {
    if (!isHostName(host))
        return false;
    if (equalsIgnoringAsciiCase(host, kImageServerDomain))
        return true;
    return host.size() > kImageServerDomain.size() + 1 &&
           host[host.size() - kImageServerDomain.size() - 1] == L'.' &&
           equalsIgnoringAsciiCase(host.substr(host.size() - kImageServerDomain.size()), kImageServerDomain);
}

// A port as an address writes it: decimal digits naming 1 to 65535.
bool isPort(std::wstring_view port) {
    if (port.empty() || port.size() > 5)
        return false;
    unsigned value = 0;
    for (wchar_t c : port) {
        if (!isAsciiDigit(c))
            return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value >= 1 && value <= 65535;
}

// Windows strips trailing dots and spaces from a file name and reads the part before the first dot (less
// trailing spaces) as a device when it is one of the reserved device names.
bool isReservedDeviceName(std::wstring_view name) {
    name = name.substr(0, name.find_last_not_of(L". ") + 1);
    std::wstring_view base = name.substr(0, name.find(L'.'));
    base = base.substr(0, base.find_last_not_of(L' ') + 1);
    for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (equalsIgnoringAsciiCase(base, device))
            return true;
    }
    if (base.size() != 4 || !(equalsIgnoringAsciiCase(base.substr(0, 3), L"COM") ||
                              equalsIgnoringAsciiCase(base.substr(0, 3), L"LPT")))
        return false;
    // COM0-COM9 and LPT0-LPT9, also with the superscript digits one, two and three.
    const wchar_t number = base[3];
    return isAsciiDigit(number) || number == L'\u00B9' || number == L'\u00B2' || number == L'\u00B3';
}

constexpr std::wstring_view kScheme = L"https://";

// Where the authority of an address ends: at the "/" that starts its path.
std::size_t authorityEnd(std::wstring_view url) {
    const std::size_t end = url.find(L'/', kScheme.size());
    return end == std::wstring_view::npos ? url.size() : end;
}

} // namespace

std::optional<std::wstring> decodeXmlText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find(L'&', at);
        if (amp == std::wstring_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        const std::size_t semicolon = text.find(L';', amp);
        // References are short; a long run without ';' is no reference.
        if (semicolon == std::wstring_view::npos || semicolon - amp > 12)
            return std::nullopt;
        const std::wstring_view body = text.substr(amp + 1, semicolon - amp - 1);
        if (body == L"amp")
            out += L'&';
        else if (body == L"lt")
            out += L'<';
        else if (body == L"gt")
            out += L'>';
        else if (body == L"quot")
            out += L'"';
        else if (body == L"apos")
            out += L'\'';
        else if (body.empty() || body.front() != L'#' || !appendNumericReference(body, out))
            return std::nullopt;
        at = semicolon + 1;
    }
    return out;
}

std::wstring encodeXmlText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        case L'\'':
            out += L"&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool isImageServerAddress(std::wstring_view url) {
    if (url.size() > kMaxAddressLength || url.size() <= kScheme.size())
        return false;
    if (!equalsIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme))
        return false;
    for (wchar_t c : url) {
        if (c <= L' ' || c == 0x7F)
            return false;
    }
    // Everything before the path is host or host:port and nothing else, so every reader of the address
    // (the download's included) finds the same host in it: no user information, no "\", no escapes, and no
    // "?" or "#" that a reader might or might not take as the end of the host.
    const std::size_t end = authorityEnd(url);
    if (end == url.size())
        return false;
    std::wstring_view host = url.substr(kScheme.size(), end - kScheme.size());
    if (const std::size_t colon = host.find(L':'); colon != std::wstring_view::npos) {
        if (!isPort(host.substr(colon + 1)))
            return false;
        host = host.substr(0, colon);
    }
    return isImageServerHost(host);
}

std::optional<std::wstring> localFileName(std::wstring_view url) {
    const std::size_t pathStart =
        equalsIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme) ? authorityEnd(url) : 0;
    std::wstring_view path = url.substr(pathStart);
    path = path.substr(0, path.find_first_of(L"?#"));
    const std::size_t slash = path.find_last_of(L"/\\");
    const std::wstring_view segment = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    std::wstring name(segment);
    for (wchar_t& c : name) {
        if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
            c = L'_';
    }
    // Windows drops trailing dots and spaces: a name of nothing else ("", ".", "..", ". .") names no file.
    if (name.find_last_not_of(L". ") == std::wstring::npos || isReservedDeviceName(name))
        return std::nullopt;
    return name;
}

} // namespace Dravik::ImageAddress
