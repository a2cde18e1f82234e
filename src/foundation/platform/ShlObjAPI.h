// Known-folder lookup of the platform behind a replaceable object. Ostrel::ShlObjAPI serves the logging
// back ends and the path expander; Tembra::ShlObjAPI the core library's version reader and expander.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel {

class ShlObjAPI {
public:
    ShlObjAPI() = default;
    ShlObjAPI(const ShlObjAPI&) = delete;
    ShlObjAPI& operator=(const ShlObjAPI&) = delete;
    virtual ~ShlObjAPI() = default;

    // SHGetKnownFolderPath; the caller frees *path with CoTaskMemFree.
    virtual HRESULT getKnownFolderPath(REFKNOWNFOLDERID folderId, DWORD flags, HANDLE token, PWSTR* path);
};

} // namespace Ostrel

namespace Tembra {

class ShlObjAPI {
public:
    ShlObjAPI() = default;
    ShlObjAPI(const ShlObjAPI&) = delete;
    ShlObjAPI& operator=(const ShlObjAPI&) = delete;
    virtual ~ShlObjAPI() = default;

    // SHGetKnownFolderPath; the caller frees *path with CoTaskMemFree.
    virtual HRESULT getKnownFolderPath(REFKNOWNFOLDERID folderId, DWORD flags, HANDLE token, PWSTR* path);
};

} // namespace Tembra
