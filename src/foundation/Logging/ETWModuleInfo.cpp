#include "foundation/Logging/ETWModuleInfo.h"

#include <cwctype>
#include <vector>

namespace ETWLogging {
namespace {

constexpr DWORD PATH_STEP = 255;

// The module whose code holds this function: the allocation base of an own address.
HMODULE ownModule() {
    MEMORY_BASIC_INFORMATION information{};
    if (VirtualQuery(reinterpret_cast<LPCVOID>(&ownModule), &information, sizeof information) == 0)
        return nullptr;
    return static_cast<HMODULE>(information.AllocationBase);
}

// Reads an unsigned decimal number at text[at]; false when there is none.
bool readNumber(const std::wstring& text, size_t& at, unsigned long long& value) {
    const size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
        value = value * 10 + static_cast<unsigned>(text[at] - L'0');
        if (value > 0xFFFFFFFFull)
            return false;
        ++at;
    }
    return at > start;
}

} // namespace

std::wstring moduleFilePath(HMODULE module) {
    std::vector<wchar_t> buffer;
    for (DWORD size = PATH_STEP;; size += PATH_STEP) {
        buffer.assign(size, L'\0');
        const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0)
            return {};
        if (length < size)
            return std::wstring(buffer.data(), length);
    }
}

std::wstring fileNameOfPath(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring normalizeFileVersion(const std::wstring& version) {
    size_t at = 0;
    unsigned long long parts[4];
    for (int i = 0; i < 4; ++i) {
        // "%u" skips leading white space and takes an optional sign; the system's versions have neither.
        while (at < version.size() && std::iswspace(version[at]))
            ++at;
        if (!readNumber(version, at, parts[i]))
            return version;
        if (i < 3) {
            if (at >= version.size() || version[at] != L',')
                return version;
            ++at;
        }
    }
    return std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]) + L"." + std::to_wstring(parts[2]) +
           L"." + std::to_wstring(parts[3]);
}

std::wstring fileVersionOf(const std::wstring& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data()))
        return {};
    LPVOID translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &length) ||
        length < 2 * sizeof(WORD))
        return {};
    const WORD* pair = static_cast<const WORD*>(translations);
    wchar_t subBlock[64];
    swprintf_s(subBlock, L"\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
    LPVOID text = nullptr;
    if (!VerQueryValueW(block.data(), subBlock, &text, &length) || text == nullptr)
        return {};
    return normalizeFileVersion(static_cast<const wchar_t*>(text));
}

const OwnModuleInfo& loadOwnModuleInfo() {
    static const OwnModuleInfo info = [] {
        OwnModuleInfo found;
        const HMODULE module = ownModule();
        if (module == nullptr)
            return found;
        const std::wstring path = moduleFilePath(module);
        found.fileName = fileNameOfPath(path);
        found.version = path.empty() ? std::wstring() : fileVersionOf(path);
        return found;
    }();
    return info;
}

} // namespace ETWLogging
