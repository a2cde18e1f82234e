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
// The export by name; null for a name the module lacks or that a test has hidden.
FARPROC builtinExport(const BuiltinModule& module, std::string_view name);

// The code with which a test makes SetDefaultDllDirectories fail; 0 when it works.
DWORD setDefaultDllDirectoriesFailure();

} // namespace wincompat
