#include "foundation/wrappers/DllAPI.h"

#include "foundation/Logging/Log.h"

namespace Ostrel {

bool DllAPI::loadLibrary(const wchar_t* path, HMODULE* handle) {
    *handle = ::LoadLibraryExW(path, nullptr, 0);
    if (*handle != nullptr)
        return true;
    const DWORD error = ::GetLastError();
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, L"wrappers\\DllAPI", L"Ostrel::DllAPI::loadLibrary",
                L"LoadLibrary Failed. GLE: %lu", error);
    return false;
}

FARPROC DllAPI::getProcAddress(HMODULE handle, const char* name) {
    return ::GetProcAddress(handle, name);
}

bool DllAPI::freeLibrary(HMODULE handle) {
    return ::FreeLibrary(handle) != FALSE;
}

bool DllAPI::getModuleHandleEx(DWORD flags, const wchar_t* name, HMODULE* handle) {
    return ::GetModuleHandleExW(flags, name, handle) != FALSE;
}

} // namespace Ostrel
