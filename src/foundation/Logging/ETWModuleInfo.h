// The module that holds the logging code, as the ETW events name it: its file name and file version.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace ETWLogging {

struct OwnModuleInfo {
    std::wstring fileName; // the text after the last "\" of the module's path
    std::wstring version;  // "FileVersion" of the first translation; empty without a version resource
};

// Found once per process and kept until exit.
const OwnModuleInfo& loadOwnModuleInfo();

// The path of a module (null: the process executable), read into a buffer grown in steps of 255 characters
// until it fits; empty when it cannot be had.
std::wstring moduleFilePath(HMODULE module);
// The text after the last "\" (the whole path when there is none).
std::wstring fileNameOfPath(const std::wstring& path);
// "FileVersion" of the first translation of the file's version resource, "a,b,c,d" rewritten "a.b.c.d";
// empty without a version resource.
std::wstring fileVersionOf(const std::wstring& path);
// Four numbers separated by commas ("%u,%u,%u,%u") become "%u.%u.%u.%u"; any other text stays as it is.
std::wstring normalizeFileVersion(const std::wstring& version);

} // namespace ETWLogging
