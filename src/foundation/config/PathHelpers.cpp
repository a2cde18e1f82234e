#include "foundation/config/PathHelpers.h"

#include "foundation/config/ExecutablePathParts.h"
#include "foundation/config/MacroExpansion.h"

#include <utility>

namespace Ostrel {
namespace {

using Tembra::internal::PATH_PART_DRIVE;
using Tembra::internal::PATH_PART_EXTENSION;
using Tembra::internal::PATH_PART_FOLDER;
using Tembra::internal::PATH_PART_NAME;

// The identifier is read when the macro is resolved, not while the table is built.
PathHelpers::Resolver knownFolder(const GUID& folder) {
    return [id = &folder](PathHelpers::_Impl& impl) { return impl.getKnownFolderPath(*id); };
}

PathHelpers::Resolver appPathPart(unsigned char parts) {
    return [parts](PathHelpers::_Impl& impl) { return impl.getAppPathPart(parts); };
}

const wchar_t* const kSoluneKey = L"SOFTWARE\\VARNEX\\SOLUNE";

} // namespace

const std::wregex PathHelpers::macroPattern(Tembra::internal::kMacroPattern,
                                            std::regex_constants::ECMAScript);

const std::unordered_map<std::wstring, PathHelpers::Resolver> PathHelpers::macroTable = {
    {L"$(OS.Platform)", [](_Impl& impl) { return impl.getPlatformName(); }},
    {L"$(App.Binary)", appPathPart(PATH_PART_NAME | PATH_PART_EXTENSION)},
    {L"$(App.Name)", appPathPart(PATH_PART_NAME)},
    {L"$(App.Folder)", appPathPart(PATH_PART_DRIVE | PATH_PART_FOLDER)},
    {L"$(App.Path)", appPathPart(PATH_PART_DRIVE | PATH_PART_FOLDER | PATH_PART_NAME | PATH_PART_EXTENSION)},
    {L"$(Solune.InstallDir)", [](_Impl& impl) { return impl.getSoluneInstallDir(); }},
    {L"$(FOLDERID_Profile)", knownFolder(FOLDERID_Profile)},
    {L"$(FOLDERID_Desktop)", knownFolder(FOLDERID_Desktop)},
    {L"$(FOLDERID_Documents)", knownFolder(FOLDERID_Documents)},
    {L"$(FOLDERID_LocalAppDataLow)", knownFolder(FOLDERID_LocalAppDataLow)},
    {L"$(FOLDERID_LocalAppData)", knownFolder(FOLDERID_LocalAppData)},
    {L"$(FOLDERID_RoamingAppData)", knownFolder(FOLDERID_RoamingAppData)},
    {L"$(FOLDERID_ProgramData)", knownFolder(FOLDERID_ProgramData)},
    {L"$(FOLDERID_ProgramFiles)", knownFolder(FOLDERID_ProgramFiles)},
    {L"$(FOLDERID_ProgramFilesX64)", knownFolder(FOLDERID_ProgramFilesX64)},
    {L"$(FOLDERID_ProgramFilesX86)", knownFolder(FOLDERID_ProgramFilesX86)},
    {L"$(FOLDERID_ProgramFilesCommon)", knownFolder(FOLDERID_ProgramFilesCommon)},
    {L"$(FOLDERID_ProgramFilesCommonX64)", knownFolder(FOLDERID_ProgramFilesCommonX64)},
    {L"$(FOLDERID_ProgramFilesCommonX86)", knownFolder(FOLDERID_ProgramFilesCommonX86)},
};

PathHelpers::PathHelpers(std::shared_ptr<ShlObjAPI> shlObj,
                         std::shared_ptr<Tembra::internal::OSInfoProxy> osInfo,
                         std::shared_ptr<RegistryAPI> registry)
    : m_impl(std::make_shared<_Impl>(std::move(shlObj), std::move(osInfo), std::move(registry))) {}

bool PathHelpers::expand(std::wstring& text) {
    return m_impl->expandMacros(text);
}

PathHelpers::_Impl::_Impl(std::shared_ptr<ShlObjAPI> shlObj,
                          std::shared_ptr<Tembra::internal::OSInfoProxy> osInfo,
                          std::shared_ptr<RegistryAPI> registry)
    : m_shlObj(std::move(shlObj)), m_osInfo(std::move(osInfo)), m_registry(std::move(registry)) {
    if (!m_shlObj)
        m_shlObj = std::make_shared<ShlObjAPI>();
    if (!m_osInfo)
        m_osInfo = std::make_shared<Tembra::internal::OSInfoProxy>();
    if (!m_registry)
        m_registry = std::make_shared<RegistryAPI>();
}

bool PathHelpers::_Impl::expandMacros(std::wstring& text) {
    Tembra::internal::ExpandMacroText(text, macroPattern,
                                      [this](const std::wstring& macro) { return resolveMacro(macro); });
    return true;
}

std::wstring PathHelpers::_Impl::resolveMacro(const std::wstring& macro) {
    const auto entry = macroTable.find(macro);
    if (entry == macroTable.end())
        return macro;
    std::wstring value = entry->second(*this);
    return value.empty() ? macro : value;
}

std::wstring PathHelpers::_Impl::getKnownFolderPath(const GUID& folder) {
    return Tembra::internal::KnownFolderPath(*m_shlObj, folder);
}

std::wstring PathHelpers::_Impl::getAppPathPart(unsigned char parts) {
    static const Tembra::internal::ExecutablePathParts executable =
        Tembra::internal::ExecutablePathParts::Read();
    return executable.Select(parts);
}

std::wstring PathHelpers::_Impl::getPlatformName() {
    return Tembra::internal::PlatformName(m_osInfo->GetPlatform());
}

std::wstring PathHelpers::_Impl::getSoluneInstallDir() {
    std::wstring folder;
    // The status is not needed: a value that cannot be read leaves the text empty.
    m_registry->getStringValue(kSoluneKey, m_osInfo->IsWow64() ? L"Install Dir32" : L"Install Dir", folder);
    return folder;
}

} // namespace Ostrel
