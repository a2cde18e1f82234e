// The library block list: HKLM "SOFTWARE\Varnex\Solune\List\<file name in lower case>" holds one scrambled
// string value per blocked version, named by the library's "FileVersion" text and holding that same text.
#include "foundation/dll/SharedLibrary.h"

#include "foundation/config/CObfuscatedRegKey.h"

#include <algorithm>
#include <cwctype>

namespace Ostrel {
namespace {

std::wstring lowerCase(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) {
        return static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    });
    return text;
}

} // namespace

const std::vector<std::wstring>& SharedLibrary::neverBlocked() {
    static const std::vector<std::wstring> names{L"vantor.dll", L"tissra.dll", L"corvale.dll", L"ombrel.dll"};
    return names;
}

bool SharedLibrary::isBlocked(const std::wstring& folder, const std::wstring& name) {
    if (name.empty() || folder.empty())
        return false;
    const std::wstring lowerFolder = lowerCase(folder);
    const std::wstring lowerName = lowerCase(name);
    const auto& names = neverBlocked();
    if (std::find(names.begin(), names.end(), lowerName) != names.end())
        return false;
    return isBlockedVersion(lowerFolder, lowerName);
}

bool SharedLibrary::isBlockedVersion(const std::wstring& folder, const std::wstring& name) {
    std::shared_ptr<Tembra::FileVersionInfo> versionInfo =
        m_versionInfo ? m_versionInfo : std::make_shared<Tembra::FileVersionInfo>();
    if (!versionInfo->Load(folder + L"\\" + name))
        return false;
    const std::wstring version = versionInfo->GetString(L"FileVersion");

    std::shared_ptr<Tembra::CRegKey> key =
        m_registryKey ? m_registryKey : std::make_shared<Tembra::CObfuscatedRegKey>();
    const std::wstring keyPath = L"SOFTWARE\\Varnex\\Solune\\List\\" + name;
    if (key->Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ) != ERROR_SUCCESS)
        return false;
    std::wstring data;
    if (key->QueryStringValueToString(version.c_str(), data) != ERROR_SUCCESS)
        data.clear();
    return data == version;
}

} // namespace Ostrel
