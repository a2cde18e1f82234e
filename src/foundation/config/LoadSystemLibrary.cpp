#include "foundation/config/LoadSystemLibrary.h"

#include <string>

namespace Tembra {

HMODULE LoadSystemLibrary(LPCWSTR fileName, DWORD flags) {
    if (fileName == nullptr)
        return nullptr;
    PWSTR systemFolder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_System, 0, nullptr, &systemFolder)) || systemFolder == nullptr) {
        CoTaskMemFree(systemFolder);
        return nullptr;
    }
    const std::wstring path = std::wstring(systemFolder) + L"\\" + fileName;
    CoTaskMemFree(systemFolder);
    return LoadLibraryExW(path.c_str(), nullptr, flags & ~static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
}

} // namespace Tembra
