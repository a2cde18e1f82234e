// Loads a library by its full path, finds its exports and frees it.
#pragma once

#include "foundation/wrappers/DllAPI.h"

#include "wincompat/windows.h"

#include <memory>
#include <string>

namespace Ostrel {

class DllLoader {
public:
    // An empty argument is replaced by a plain DllAPI.
    explicit DllLoader(std::shared_ptr<DllAPI> dllAPI = nullptr);
    DllLoader(const DllLoader&) = delete;
    DllLoader& operator=(const DllLoader&) = delete;
    virtual ~DllLoader();

    // Takes over the library when it is already in the process (its reference count raised), else loads
    // it. False for a null handle address or a failed load.
    virtual bool loadDLL(const std::wstring& path, HMODULE* handle);
    // The export's address; null when it is not found or the lookup threw.
    virtual FARPROC getProcAddress(HMODULE handle, const char* name);
    virtual bool freeDLL(HMODULE handle);

private:
    std::shared_ptr<DllAPI> m_dllAPI;
};

} // namespace Ostrel
