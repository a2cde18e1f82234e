// Where a library is looked for: its file name and the folders to search, in order.
#pragma once

#include <string>
#include <vector>

namespace Ostrel {

struct LibrarySpec {
    // The library's file name, without a folder.
    std::wstring name;
    // The folders to search, in order; each may hold path macros ("$(App.Folder)").
    std::vector<std::wstring> folders;
};

} // namespace Ostrel
