#include "foundation/platform/ShlObjAPI.h"

namespace Ostrel {

HRESULT ShlObjAPI::getKnownFolderPath(REFKNOWNFOLDERID folderId, DWORD flags, HANDLE token, PWSTR* path) {
    return ::SHGetKnownFolderPath(folderId, flags, token, path);
}

} // namespace Ostrel

namespace Tembra {

HRESULT ShlObjAPI::getKnownFolderPath(REFKNOWNFOLDERID folderId, DWORD flags, HANDLE token, PWSTR* path) {
    return ::SHGetKnownFolderPath(folderId, flags, token, path);
}

} // namespace Tembra
