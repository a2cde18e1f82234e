#include "foundation/config/CommonReplacements.h"

#include "foundation/config/ExecutablePathParts.h"
#include "foundation/config/MacroExpansion.h"

#include <utility>

namespace Tembra {
namespace {

using internal::PATH_PART_DRIVE;
using internal::PATH_PART_EXTENSION;
using internal::PATH_PART_FOLDER;
using internal::PATH_PART_NAME;

// The identifier is read when the macro is resolved, not while the table is built.
CommonReplacements::Resolver knownFolder(const GUID& folder) {
    return [id = &folder](CommonReplacements::_Impl& impl) { return impl.GetKnownFolderPath(*id); };
}

CommonReplacements::Resolver appPathPart(unsigned char parts) {
    return [parts](CommonReplacements::_Impl& impl) { return impl.GetAppPathPart(parts); };
}

} // namespace

const std::wregex CommonReplacements::macroPattern(internal::kMacroPattern, std::regex_constants::ECMAScript);

const std::unordered_map<std::wstring, CommonReplacements::Resolver> CommonReplacements::macroTable = {
    {L"$(OS.Platform)", [](_Impl& impl) { return impl.GetPlatformName(); }},
    {L"$(App.Binary)", appPathPart(PATH_PART_NAME | PATH_PART_EXTENSION)},
    {L"$(App.Name)", appPathPart(PATH_PART_NAME)},
    {L"$(App.Folder)", appPathPart(PATH_PART_DRIVE | PATH_PART_FOLDER)},
    {L"$(App.Path)", appPathPart(PATH_PART_DRIVE | PATH_PART_FOLDER | PATH_PART_NAME | PATH_PART_EXTENSION)},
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

CommonReplacements::CommonReplacements(std::shared_ptr<ShlObjAPI> shlObj,
                                       std::shared_ptr<internal::OSInfoProxy> osInfo)
    : m_impl(std::make_shared<_Impl>(std::move(shlObj), std::move(osInfo))) {}

bool CommonReplacements::ReplaceWithExtra(std::wstring& text, const ExtraMacros& extra) {
    return m_impl->ReplaceMacros(text, extra);
}

bool CommonReplacements::Replace(std::wstring& text) {
    return ReplaceWithExtra(text, ExtraMacros());
}

CommonReplacements::Statistics CommonReplacements::GetStatistics() {
    return m_impl->GetStatistics();
}

CommonReplacements::_Impl::_Impl(std::shared_ptr<ShlObjAPI> shlObj,
                                 std::shared_ptr<internal::OSInfoProxy> osInfo)
    : m_shlObj(std::move(shlObj)), m_osInfo(std::move(osInfo)) {
    if (!m_shlObj)
        m_shlObj = std::make_shared<ShlObjAPI>();
    if (!m_osInfo)
        m_osInfo = std::make_shared<internal::OSInfoProxy>();
}

bool CommonReplacements::_Impl::ReplaceMacros(std::wstring& text, const ExtraMacros& extra) {
    m_found = 0;
    m_replaced = 0;
    internal::ExpandMacroText(text, macroPattern, [this, &extra](const std::wstring& macro) {
        std::wstring value = ResolveMacro(macro, extra);
        ++m_found;
        if (value != macro)
            ++m_replaced;
        return value;
    });
    return true;
}

std::wstring CommonReplacements::_Impl::ResolveMacro(const std::wstring& macro, const ExtraMacros& extra) {
    std::wstring value;
    if (const auto own = extra.find(macro); own != extra.end()) {
        value = own->second();
    } else if (const auto common = macroTable.find(macro); common != macroTable.end()) {
        value = common->second(*this);
    } else {
        return macro;
    }
    return value.empty() ? macro : value;
}

std::wstring CommonReplacements::_Impl::GetKnownFolderPath(const GUID& folder) {
    return internal::KnownFolderPath(*m_shlObj, folder);
}

std::wstring CommonReplacements::_Impl::GetAppPathPart(unsigned char parts) {
    static const internal::ExecutablePathParts executable = internal::ExecutablePathParts::Read();
    return executable.Select(parts);
}

std::wstring CommonReplacements::_Impl::GetPlatformName() {
    return internal::PlatformName(m_osInfo->GetPlatform());
}

} // namespace Tembra
