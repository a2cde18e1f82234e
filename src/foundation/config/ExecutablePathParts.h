// The parts of the running program's path that the path macros name.
#pragma once

#include <string>

namespace Tembra::internal {

// Part flags, concatenated in this order.
enum : unsigned char {
    PATH_PART_DRIVE = 1,
    PATH_PART_FOLDER = 2, // ends with "\"
    PATH_PART_NAME = 4,
    PATH_PART_EXTENSION = 8,
};

struct ExecutablePathParts {
    std::wstring drive;
    std::wstring folder;
    std::wstring name;
    std::wstring extension;

    // The program's path (GetModuleFileNameW of the null module) split into its parts; every part is empty
    // when the path cannot be read.
    static ExecutablePathParts Read();

    // The selected parts, in the order drive, folder, name, extension.
    std::wstring Select(unsigned char parts) const;
};

} // namespace Tembra::internal
