// One library of the module host, found in its search folders, checked against the library block list,
// loaded, and with its four standard exports taken by name. An object exists only in the loaded state.
#pragma once

#include "foundation/config/CRegKey.h"
#include "foundation/config/PathHelpers.h"
#include "foundation/dll/DllLoader.h"
#include "foundation/dll/LibrarySpec.h"
#include "foundation/dll/PathSearch.h"
#include "foundation/platform/FileVersionInfo.h"
#include "module/status/ModuleStatus.h"

#include "wincompat/windows.h"

#include <memory>
#include <string>
#include <vector>

namespace Ostrel {

class SharedLibrary {
public:
    // The four export addresses, untyped; null until imported.
    struct Functions {
        FARPROC CreateObject = nullptr;
        FARPROC ReleaseObject = nullptr;
        FARPROC GetVersionStr = nullptr;
        FARPROC GetVersionNum = nullptr;
    };

    // The host's own libraries, lower case; the block list never applies to them.
    static const std::vector<std::wstring>& neverBlocked();

    // Empty loader, path helpers and path search are replaced by plain ones. Without a version reader or a
    // registry key each block check makes its own (the key reads scrambled values). Returns with the library
    // loaded and its four exports found, else throws ModuleException (having freed what it loaded).
    SharedLibrary(const LibrarySpec& spec, std::shared_ptr<DllLoader> loader = nullptr,
                  std::shared_ptr<PathHelpers> pathHelpers = nullptr,
                  std::shared_ptr<PathSearch> pathSearch = nullptr,
                  std::shared_ptr<Tembra::FileVersionInfo> versionInfo = nullptr,
                  std::shared_ptr<Tembra::CRegKey> registryKey = nullptr);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    // Frees the library.
    virtual ~SharedLibrary();

    virtual const Functions* getFunctions();

    // Expands the folders in place, finds the library, refuses a blocked one and loads it.
    ModuleStatus loadLibrary();
    // Takes the four exports in order; stops at the first one missing.
    ModuleStatus importFunctions();
    // Frees the library once; a failed free keeps the handle.
    ModuleStatus unloadLibrary();
    // The block rule: never for an empty folder or name or a never-blocked name, else isBlockedVersion of
    // the lower-case folder and name.
    bool isBlocked(const std::wstring& folder, const std::wstring& name);
    // True when HKLM "SOFTWARE\Varnex\Solune\List\<name>" holds a value named by the library's
    // "FileVersion" text whose data is that same text.
    bool isBlockedVersion(const std::wstring& folder, const std::wstring& name);

private:
    std::wstring m_name;
    std::vector<std::wstring> m_folders;
    std::shared_ptr<DllLoader> m_loader;
    std::shared_ptr<PathHelpers> m_pathHelpers;
    std::shared_ptr<PathSearch> m_pathSearch;
    std::shared_ptr<Tembra::CRegKey> m_registryKey;
    std::shared_ptr<Tembra::FileVersionInfo> m_versionInfo;
    HMODULE m_handle = nullptr;
    Functions m_functions;
};

} // namespace Ostrel
