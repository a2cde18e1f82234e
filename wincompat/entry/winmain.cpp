// Entry adapter of windowed programs: sets up the process and calls the program's wWinMain with its module
// handle and the arguments part of its Windows command line; the 32-bit result reaches the parent.
#include "internal/command_line.h"
#include "internal/process_state.h"

#include "wincompat/entry.h"
#include "wincompat/libloader.h"
#include "wincompat/process.h"

#include <string>

int main(int argc, char** argv) {
    wincompat::initializeProcess(argc, argv);
    std::wstring arguments(wincompat::commandLineArguments(GetCommandLineW()));
    int result = wWinMain(GetModuleHandleW(nullptr), nullptr, arguments.data(), SW_SHOWDEFAULT);
    wincompat::deliverExitCode(static_cast<DWORD>(result));
    return result;
}
