#include "foundation/platform/SystemFileVersionInfo.h"

#include <utility>

namespace Tembra {

SystemFileVersionInfo::SystemFileVersionInfo(std::shared_ptr<ShlObjAPI> shlObj)
    : m_shlObj(std::move(shlObj)) {
    if (!m_shlObj)
        m_shlObj = std::make_shared<ShlObjAPI>();
}

bool SystemFileVersionInfo::Load(const std::wstring& fileName) {
    std::wstring folder = m_systemFolder;
    if (folder.empty()) {
        PWSTR path = nullptr;
        const HRESULT result = m_shlObj->getKnownFolderPath(FOLDERID_System, 0, nullptr, &path);
        if (SUCCEEDED(result) && path != nullptr) {
            m_systemFolder = std::wstring(path) + L"\\";
            folder = m_systemFolder;
        } else {
            // Not cached: the next call asks again.
            folder = L"\\";
        }
        if (path != nullptr)
            CoTaskMemFree(path);
    }
    return FileVersionInfo::Load(folder + fileName);
}

} // namespace Tembra
