// A list of folders, in search order, and the first of them that holds a given file.
#pragma once

#include "foundation/platform/PathAPI.h"

#include <memory>
#include <string>
#include <vector>

namespace Ostrel {

class PathSearch {
public:
    // An empty argument is replaced by a plain PathAPI.
    explicit PathSearch(std::shared_ptr<PathAPI> pathAPI = nullptr);
    PathSearch(const PathSearch&) = delete;
    PathSearch& operator=(const PathSearch&) = delete;
    virtual ~PathSearch();

    // A copy of the folder list.
    virtual std::vector<std::wstring> getSearchPaths();
    // Appends the folders at the end, in their order (duplicates are kept).
    virtual void addSearchPaths(const std::vector<std::wstring>& folders);
    // Appends one folder; a null pointer is ignored.
    virtual void addSearchPath(const wchar_t* folder);
    virtual void addSearchPath(const std::wstring& folder);
    // The first folder of the list that holds fileName (an existing entry that is not a directory), without
    // one trailing "\". Only fully qualified folders are searched: a relative one (an unresolved macro, an
    // empty text) would name a place that depends on the process's current folder, so it is skipped. False,
    // folder unchanged, when no folder holds the file.
    virtual bool findFilePath(const std::wstring& fileName, std::wstring& folder);
    // True for an existing entry that is not a directory.
    virtual bool checkIfExists(const std::wstring& path);

private:
    std::shared_ptr<PathAPI> m_pathAPI;
    std::vector<std::wstring> m_folders;
};

} // namespace Ostrel
