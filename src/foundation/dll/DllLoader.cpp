#include "foundation/dll/DllLoader.h"

#include "foundation/Logging/Log.h"
#include "module/status/ModuleStatus.h"

namespace Ostrel {
namespace {

constexpr const wchar_t* kSource = L"dll\\DllLoader";

} // namespace

DllLoader::DllLoader(std::shared_ptr<DllAPI> dllAPI)
    : m_dllAPI(dllAPI ? std::move(dllAPI) : std::make_shared<DllAPI>()) {}

DllLoader::~DllLoader() = default;

bool DllLoader::loadDLL(const std::wstring& path, HMODULE* handle) {
    if (handle == nullptr) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, kSource, L"Ostrel::DllLoader::loadDLL",
                    L"Invalid pHandle specified. Exiting.");
        return false;
    }
    if (m_dllAPI->getModuleHandleEx(0, path.c_str(), handle))
        return true;

    ModuleStatus status = MODULE_STATUS_UNSUCCESSFUL;
    try {
        status =
            m_dllAPI->loadLibrary(path.c_str(), handle) ? MODULE_STATUS_SUCCESS : MODULE_STATUS_UNSUCCESSFUL;
    } catch (...) {
        status = MODULE_STATUS_UNKNOWN_EXCEPTION;
    }
    if (status == MODULE_STATUS_SUCCESS)
        return true;
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, L"Ostrel::DllLoader::loadDLL",
                L"Failed to load library. Error code: %ls(%lu).", moduleStatusToString(status), status);
    return false;
}

FARPROC DllLoader::getProcAddress(HMODULE handle, const char* name) {
    FARPROC address = nullptr;
    try {
        address = m_dllAPI->getProcAddress(handle, name);
    } catch (...) {
        return nullptr;
    }
    if (address == nullptr)
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, kSource, L"Ostrel::DllLoader::getProcAddress",
                    L"getProcAddress was unsuccessful in finding the handle's address");
    return address;
}

bool DllLoader::freeDLL(HMODULE handle) {
    return m_dllAPI->freeLibrary(handle);
}

} // namespace Ostrel
