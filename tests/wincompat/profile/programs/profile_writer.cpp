// Test helper: writes keys <prefix>0 .. <prefix><count - 1> with the values 0 .. count - 1 into one section
// of an INI file, one WritePrivateProfileStringW each (alternate keys in a second section, so that both
// the insertion of keys and of sections are exercised). Exit code: 0, or the last error of the first
// write that failed.
//   profile_writer <file> <section> <prefix> <count>
#include "wincompat/windows.h"

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5)
        return ERROR_INVALID_PARAMETER;
    const std::wstring file = argv[1];
    const std::wstring section = argv[2];
    const std::wstring prefix = argv[3];
    const int count = std::stoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        const std::wstring key = prefix + std::to_wstring(i);
        const std::wstring value = std::to_wstring(i);
        const std::wstring target = i % 2 == 0 ? section : section + L"." + prefix;
        if (!WritePrivateProfileStringW(target.c_str(), key.c_str(), value.c_str(), file.c_str()))
            return static_cast<int>(GetLastError());
    }
    return 0;
}
