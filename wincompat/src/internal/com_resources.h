// The COM resources of a program or library file ("REGISTRY" scripts, "TYPELIB" records): read from the
// file's ELF section ".wccomrs" without loading it (layout in wincompat/cmake/com.cmake).
#pragma once

#include "wincompat/types.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wincompat::com {

// The bytes of resource (type, id); nothing with error ERROR_FILE_NOT_FOUND (no file),
// ERROR_RESOURCE_TYPE_NOT_FOUND (no section, or no resource of that type), ERROR_RESOURCE_NAME_NOT_FOUND
// (the type without that id) or ERROR_INVALID_DATA (a damaged record). Types compare without case.
std::optional<std::string> readResource(const std::filesystem::path& file, std::wstring_view type, UINT id,
                                        DWORD& error);

} // namespace wincompat::com
