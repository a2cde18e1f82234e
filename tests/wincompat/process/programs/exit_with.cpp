// Test helper: ends with the 32-bit code given as its first argument (decimal or 0x hex), by returning
// from wmain or, with a second argument "exit", through ExitProcess.
#include "wincompat/windows.h"

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 1;
    auto code = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 0));
    if (argc > 2 && std::wstring(argv[2]) == L"exit")
        ExitProcess(code);
    return static_cast<int>(code);
}
