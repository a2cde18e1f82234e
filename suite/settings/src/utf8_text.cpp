#include "utf8_text.h"

#include "wincompat/windows.h"

#include <climits>
#include <stdexcept>

namespace settingsmgr {

namespace {

int sizeOf(std::size_t length) {
    if (length > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("settings manager: text too long");
    return static_cast<int>(length);
}

} // namespace

std::string toUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    int length = sizeOf(text.size());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty())
        return {};
    int length = sizeOf(text.size());
    int characters = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(characters), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), characters);
    return out;
}

} // namespace settingsmgr
