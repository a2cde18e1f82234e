// Version strings of a file's version resource.
#pragma once

#include "wincompat/windows.h"

#include <string>
#include <vector>

namespace Tembra {

class FileVersionInfo {
public:
    FileVersionInfo() = default;
    virtual ~FileVersionInfo() = default;

    // Reads the file's version resource; false when it has none, or when this object already holds one
    // (a resource is read once per object).
    virtual bool Load(const std::wstring& path);
    // The value of name in the string table of the first translation that has it; empty when there is no
    // resource, no translation table, or no translation with that name.
    virtual std::wstring GetString(const std::wstring& name);

private:
    std::vector<BYTE> m_data;
    bool m_loaded = false;
};

} // namespace Tembra
