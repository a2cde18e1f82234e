// The system libraries this machine provides itself (kernel32, advapi32): they are always loaded, their
// files stand in System32, and their exports resolve by name to wincompat's own functions.
#pragma once

#include "wincompat/types.h"

#include <string_view>

namespace wincompat {

struct BuiltinExport {
    const char* name;
    FARPROC address;
};

struct BuiltinModule {
    std::wstring_view fileName; // "kernel32.dll"
    HMODULE handle;             // a value no mapping of the process can have
    const BuiltinExport* exports;
    size_t exportCount;
};

// By file name, without regard to case, with or without ".dll".
const BuiltinModule* builtinModuleByName(std::wstring_view fileName);
const BuiltinModule* builtinModuleByHandle(HMODULE handle);
FARPROC builtinExport(const BuiltinModule& module, std::string_view name);

} // namespace wincompat
