#include "foundation/config/ExecutablePathParts.h"

#include "wincompat/windows.h"

namespace Tembra::internal {

ExecutablePathParts ExecutablePathParts::Read() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that fills the buffer was cut short: it names no file, so it counts as unreadable.
    if (length == 0 || length >= MAX_PATH)
        return ExecutablePathParts();
    wchar_t drive[4] = {};
    wchar_t folder[257] = {};
    wchar_t name[257] = {};
    wchar_t extension[257] = {};
    if (_wsplitpath_s(path, drive, 4, folder, 257, name, 257, extension, 257) != 0)
        return ExecutablePathParts();
    return ExecutablePathParts{drive, folder, name, extension};
}

std::wstring ExecutablePathParts::Select(unsigned char parts) const {
    std::wstring text;
    if (parts & PATH_PART_DRIVE)
        text += drive;
    if (parts & PATH_PART_FOLDER)
        text += folder;
    if (parts & PATH_PART_NAME)
        text += name;
    if (parts & PATH_PART_EXTENSION)
        text += extension;
    return text;
}

} // namespace Tembra::internal
