#include "foundation/platform/FileVersionInfo.h"

#include "foundation/platform/FormatString.h"

#include <algorithm>
#include <cstring>

namespace Tembra {

bool FileVersionInfo::Load(const std::wstring& path) {
    if (m_loaded)
        return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return false;
    m_data.assign(size, 0);
    m_loaded = GetFileVersionInfoW(path.c_str(), handle, size, m_data.data()) == TRUE;
    return m_loaded;
}

std::wstring FileVersionInfo::GetString(const std::wstring& name) {
    if (!m_loaded)
        return std::wstring();
    LPVOID table = nullptr;
    UINT tableBytes = 0;
    if (!VerQueryValueW(m_data.data(), L"\\VarFileInfo\\Translation", &table, &tableBytes) ||
        table == nullptr)
        return std::wstring();
    const auto* entries = static_cast<const BYTE*>(table);
    for (UINT offset = 0; offset + 4 <= tableBytes; offset += 4) {
        WORD language = 0;
        WORD codePage = 0;
        std::memcpy(&language, entries + offset, sizeof language);
        std::memcpy(&codePage, entries + offset + 2, sizeof codePage);
        std::wstring query;
        FormatString(query, L"\\StringFileInfo\\%04X%04X\\%s", static_cast<unsigned>(language),
                     static_cast<unsigned>(codePage), name.c_str());
        LPVOID value = nullptr;
        UINT characters = 0;
        if (VerQueryValueW(m_data.data(), query.c_str(), &value, &characters) && value != nullptr) {
            const auto* text = static_cast<const wchar_t*>(value);
            return std::wstring(text, std::find(text, text + characters, L'\0'));
        }
    }
    return std::wstring();
}

} // namespace Tembra
