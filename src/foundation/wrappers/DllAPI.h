// The platform's library calls behind a replaceable object.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel {

// Each operation forwards to one platform call; loadLibrary also logs a failed load with its last error.
class DllAPI {
public:
    DllAPI() = default;
    DllAPI(const DllAPI&) = delete;
    DllAPI& operator=(const DllAPI&) = delete;
    virtual ~DllAPI() = default;

    // LoadLibraryExW of the full path, no file handle, flags 0. *handle receives the module (null on
    // failure); true when it is not null.
    virtual bool loadLibrary(const wchar_t* path, HMODULE* handle);
    // The export's address, or null.
    virtual FARPROC getProcAddress(HMODULE handle, const char* name);
    virtual bool freeLibrary(HMODULE handle);
    // GetModuleHandleExW; with flags 0 the module's reference count is raised as by a load.
    virtual bool getModuleHandleEx(DWORD flags, const wchar_t* name, HMODULE* handle);
};

} // namespace Ostrel
