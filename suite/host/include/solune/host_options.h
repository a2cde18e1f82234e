// The module host's command line:
//   Solune.exe [--module <library>] [--trace <file>]
// --module names the module library to load and drive (a Windows path, or a host path starting with "/");
// --trace names the file that receives a JSON line per message the bus routes (same path forms).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace solune {

struct HostOptions {
    std::wstring module;                        // Windows path; empty: no module
    std::optional<std::filesystem::path> trace; // host path; none: no trace
};

// The options of the arguments after the program name; std::invalid_argument with the reason for an
// unknown switch, a switch without its value, a switch given twice or a path that cannot be mapped.
HostOptions parseHostOptions(const std::vector<std::wstring>& arguments);

// The module's name as the host hands it over: the library's file name without its extension.
std::wstring moduleNameOf(const std::wstring& libraryPath);

} // namespace solune
