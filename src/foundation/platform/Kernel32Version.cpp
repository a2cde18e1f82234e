#include "foundation/platform/Kernel32Version.h"

#include "foundation/platform/SystemFileVersionInfo.h"

#include <cstdint>
#include <string_view>

namespace Tembra::internal {
namespace {

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool readLeadingNumber(std::wstring_view piece, DWORD& number) {
    if (piece.empty() || !isDigit(piece.front()))
        return false;
    std::uint64_t value = 0;
    for (wchar_t c : piece) {
        if (!isDigit(c))
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    number = static_cast<DWORD>(value);
    return true;
}

} // namespace

bool ReadSystemKernel32Version(KernelVersion& version) {
    Tembra::SystemFileVersionInfo info;
    if (!info.Load(L"kernel32.dll"))
        return false;
    const std::wstring text = info.GetString(L"ProductVersion");
    if (text.empty())
        return false;
    return ParseKernelVersion(text, version);
}

bool ParseKernelVersion(const std::wstring& text, KernelVersion& version) {
    KernelVersion parsed{};
    std::wstring_view rest(text);
    for (DWORD& number : parsed) {
        const size_t dot = rest.find(L'.');
        if (!readLeadingNumber(rest.substr(0, dot), number))
            return false;
        if (dot == std::wstring_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    version = parsed;
    return true;
}

} // namespace Tembra::internal
