#include "foundation/platform/FileHelpers.h"

#include <vector>

namespace Tembra {
namespace {

constexpr size_t kLongestPath = 32768;

} // namespace

bool SplitModulePath(HMODULE module, std::wstring& folder, std::wstring& fileName) {
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    // A path that fills the buffer was cut: grow it up to the longest Windows path.
    for (;;) {
        length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size())
            break;
        if (buffer.size() >= kLongestPath)
            return false;
        buffer.resize(buffer.size() * 2);
    }
    const std::wstring path(buffer.data(), length);
    const size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos)
        return false;
    folder = path.substr(0, separator);
    fileName = path.substr(separator + 1);
    return true;
}

std::wstring GetCurrentDirectoryPath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
}

} // namespace Tembra
