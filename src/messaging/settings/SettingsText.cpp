#include "messaging/settings/SettingsText.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Ostrel::SettingsText {

std::wstring formatDouble(double value) {
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream.precision(16);
    stream << value;
    return stream.str();
}

std::wstring formatDoubleFixed(double value) {
    int length = std::snprintf(nullptr, 0, "%f", value);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    text.resize(static_cast<std::size_t>(length));
    return std::wstring(text.begin(), text.end()); // digits, sign, point, "inf" or "nan": all ASCII
}

std::int32_t toInt32(const std::wstring& text) {
    return std::stoi(text);
}

std::uint32_t toUInt32(const std::wstring& text) {
    // The standard unsigned conversion reads into unsigned long, which is 32 bits on Windows: read the
    // magnitude at 64 bits and keep the 32-bit limit here.
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<std::wint_t>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    if (at >= text.size() || text[at] < L'0' || text[at] > L'9')
        throw std::invalid_argument("toUInt32");
    const wchar_t* digits = text.c_str() + at;
    wchar_t* end = nullptr;
    errno = 0;
    unsigned long long magnitude = std::wcstoull(digits, &end, 10);
    if (errno == ERANGE || magnitude > std::numeric_limits<std::uint32_t>::max())
        throw std::out_of_range("toUInt32");
    auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

std::int64_t toInt64(const std::wstring& text) {
    return std::stoll(text);
}

std::uint64_t toUInt64(const std::wstring& text) {
    return std::stoull(text);
}

double toDouble(const std::wstring& text) {
    return std::stod(text);
}

bool toBool(const std::wstring& text) {
    return toInt32(text) != 0;
}

} // namespace Ostrel::SettingsText
