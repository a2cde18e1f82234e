#include "foundation/dll/SharedLibrary.h"

#include "foundation/Logging/Log.h"
#include "module/status/ModuleException.h"

#include <utility>

namespace Ostrel {
namespace {

constexpr const wchar_t* kSource = L"dll\\SharedLibrary";

} // namespace

SharedLibrary::SharedLibrary(const LibrarySpec& spec, std::shared_ptr<DllLoader> loader,
                             std::shared_ptr<PathHelpers> pathHelpers, std::shared_ptr<PathSearch> pathSearch,
                             std::shared_ptr<Tembra::FileVersionInfo> versionInfo,
                             std::shared_ptr<Tembra::CRegKey> registryKey)
    : m_name(spec.name), m_folders(spec.folders),
      m_loader(loader ? std::move(loader) : std::make_shared<DllLoader>()),
      m_pathHelpers(pathHelpers ? std::move(pathHelpers) : std::make_shared<PathHelpers>()),
      m_pathSearch(pathSearch ? std::move(pathSearch) : std::make_shared<PathSearch>()),
      m_registryKey(std::move(registryKey)), m_versionInfo(std::move(versionInfo)) {
    constexpr const wchar_t* kFunction = L"Ostrel::SharedLibrary::SharedLibrary";
    if (loadLibrary() != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, kFunction,
                    L"Failed to load library: %ls. Throwing ModuleException.", m_name.c_str());
        throw ModuleException("Failed to load library");
    }
    if (importFunctions() != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, kFunction,
                    L"Failed to import functions from library: %ls. Throwing ModuleException.",
                    m_name.c_str());
        unloadLibrary();
        throw ModuleException("Failed to import functions from library");
    }
}

SharedLibrary::~SharedLibrary() {
    unloadLibrary();
}

const SharedLibrary::Functions* SharedLibrary::getFunctions() {
    return &m_functions;
}

ModuleStatus SharedLibrary::loadLibrary() {
    constexpr const wchar_t* kFunction = L"Ostrel::SharedLibrary::loadLibrary";
    for (std::wstring& folder : m_folders) {
        if (!m_pathHelpers->expand(folder)) {
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, kFunction,
                        L"Failed to resolve file path, %ls, for library: %ls.", folder.c_str(),
                        m_name.c_str());
            return MODULE_STATUS_NOT_FOUND;
        }
    }
    m_pathSearch->addSearchPaths(m_folders);

    std::wstring folder;
    if (!m_pathSearch->findFilePath(m_name, folder)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, kFunction,
                    L"Failed to find valid path for library: %ls.", m_name.c_str());
        return MODULE_STATUS_NOT_FOUND;
    }
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, kSource, kFunction, L"Loading %ls from %ls.", m_name.c_str(),
                folder.c_str());
    const std::wstring path = folder + L"\\" + m_name;

    // Checked before any load, so a blocked library is refused even when it is already in the process.
    if (isBlocked(folder, m_name)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_INFORMATION, kSource, kFunction, L"Blocked library: %ls.",
                    path.c_str());
        return MODULE_STATUS_NOT_SUPPORTED;
    }
    if (!m_loader->loadDLL(path, &m_handle)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, kFunction, L"Failed to load library: %ls.",
                    m_name.c_str());
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus SharedLibrary::importFunctions() {
    const std::pair<const char*, FARPROC*> exports[] = {
        {"CreateObject", &m_functions.CreateObject},
        {"ReleaseObject", &m_functions.ReleaseObject},
        {"GetVersionStr", &m_functions.GetVersionStr},
        {"GetVersionNum", &m_functions.GetVersionNum},
    };
    for (const auto& [exportName, address] : exports) {
        *address = m_loader->getProcAddress(m_handle, exportName);
        if (*address == nullptr) {
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, L"Ostrel::SharedLibrary::importFunctions",
                        L"Failed to load %hs function from library: %ls.", exportName, m_name.c_str());
            return MODULE_STATUS_NOT_FOUND;
        }
    }
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus SharedLibrary::unloadLibrary() {
    try {
        if (m_handle == nullptr)
            return MODULE_STATUS_SUCCESS;
        if (m_loader->freeDLL(m_handle)) {
            m_handle = nullptr;
            return MODULE_STATUS_SUCCESS;
        }
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, L"Ostrel::SharedLibrary::unloadLibrary",
                    L"Failed to free library: %ls.", m_name.c_str());
        return MODULE_STATUS_UNSUCCESSFUL;
    } catch (...) {
        return MODULE_STATUS_UNKNOWN_EXCEPTION;
    }
}

} // namespace Ostrel
