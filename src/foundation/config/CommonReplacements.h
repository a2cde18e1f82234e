// The core library's expander of the path macros "$(Name)": takes extra macros from the caller and counts
// the macros it found and replaced.
#pragma once

#include "foundation/platform/OSInfoProxy.h"
#include "foundation/platform/ShlObjAPI.h"

#include "wincompat/windows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unordered_map>

namespace Tembra {

class CommonReplacements {
public:
    class _Impl;
    // Resolves one macro with the expander's implementation object.
    using Resolver = std::function<std::wstring(_Impl&)>;
    // Caller's macros: the whole macro text ("$(Name)") to its value.
    using ExtraMacros = std::unordered_map<std::wstring, std::function<std::wstring()>>;

    struct Statistics {
        std::uint64_t found = 0;
        std::uint64_t replaced = 0;
    };

    // Built once per process before any caller runs, never changed afterwards.
    static const std::wregex macroPattern;
    static const std::unordered_map<std::wstring, Resolver> macroTable;

    // Empty collaborators are replaced by plain ones.
    CommonReplacements(std::shared_ptr<ShlObjAPI> shlObj = nullptr,
                       std::shared_ptr<internal::OSInfoProxy> osInfo = nullptr);
    virtual ~CommonReplacements() = default;

    // Expands every macro of text in place, the caller's extra macros before the common ones; a macro that
    // cannot be resolved stays as written. Always true.
    virtual bool ReplaceWithExtra(std::wstring& text, const ExtraMacros& extra);
    // ReplaceWithExtra without extra macros.
    virtual bool Replace(std::wstring& text);
    // The counts of the most recent expansion.
    virtual Statistics GetStatistics();

private:
    std::shared_ptr<_Impl> m_impl;
};

class CommonReplacements::_Impl {
public:
    _Impl(std::shared_ptr<ShlObjAPI> shlObj, std::shared_ptr<internal::OSInfoProxy> osInfo);

    bool ReplaceMacros(std::wstring& text, const ExtraMacros& extra);
    // The value of one macro, or the macro itself when it is unknown or resolves to nothing.
    std::wstring ResolveMacro(const std::wstring& macro, const ExtraMacros& extra);
    Statistics GetStatistics() const { return {m_found, m_replaced}; }

    // Resolvers; each gives an empty text when the value cannot be had.
    std::wstring GetKnownFolderPath(const GUID& folder);
    std::wstring GetAppPathPart(unsigned char parts);
    std::wstring GetPlatformName();

private:
    std::shared_ptr<ShlObjAPI> m_shlObj;
    std::shared_ptr<internal::OSInfoProxy> m_osInfo;
    std::uint64_t m_found = 0;
    std::uint64_t m_replaced = 0;
};

} // namespace Tembra
