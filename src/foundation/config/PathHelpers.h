// Expansion of the path macros "$(Name)" of the system's paths, with the module host's install folder.
#pragma once

#include "foundation/platform/OSInfoProxy.h"
#include "foundation/platform/RegistryAPI.h"
#include "foundation/platform/ShlObjAPI.h"

#include "wincompat/windows.h"

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unordered_map>

namespace Ostrel {

class PathHelpers {
public:
    class _Impl;
    // Resolves one macro with the expander's implementation object.
    using Resolver = std::function<std::wstring(_Impl&)>;

    // Built once per process before any caller runs, never changed afterwards.
    static const std::wregex macroPattern;
    static const std::unordered_map<std::wstring, Resolver> macroTable;

    // Empty collaborators are replaced by plain ones.
    PathHelpers(std::shared_ptr<ShlObjAPI> shlObj = nullptr,
                std::shared_ptr<Tembra::internal::OSInfoProxy> osInfo = nullptr,
                std::shared_ptr<RegistryAPI> registry = nullptr);
    virtual ~PathHelpers() = default;

    // Expands every macro of text in place; a macro that cannot be resolved stays as written. Always true.
    virtual bool expand(std::wstring& text);

private:
    std::shared_ptr<_Impl> m_impl;
};

class PathHelpers::_Impl {
public:
    _Impl(std::shared_ptr<ShlObjAPI> shlObj, std::shared_ptr<Tembra::internal::OSInfoProxy> osInfo,
          std::shared_ptr<RegistryAPI> registry);

    bool expandMacros(std::wstring& text);
    // The value of one macro, or the macro itself when it is unknown or resolves to nothing.
    std::wstring resolveMacro(const std::wstring& macro);

    // Resolvers; each gives an empty text when the value cannot be had.
    std::wstring getKnownFolderPath(const GUID& folder);
    std::wstring getAppPathPart(unsigned char parts);
    std::wstring getPlatformName();
    std::wstring getSoluneInstallDir();

private:
    std::shared_ptr<ShlObjAPI> m_shlObj;
    std::shared_ptr<Tembra::internal::OSInfoProxy> m_osInfo;
    std::shared_ptr<RegistryAPI> m_registry;
};

} // namespace Ostrel
