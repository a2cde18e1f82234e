// Entry adapter of console programs: sets up the process and calls the program's wmain with the
// arguments of its Windows command line; the 32-bit result reaches the parent.
#include "internal/process_state.h"

#include "wincompat/entry.h"
#include "wincompat/errors.h"
#include "wincompat/process.h"

int main(int argc, char** argv) {
    wincompat::initializeProcess(argc, argv);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return 1;
    int result = wmain(count, arguments);
    LocalFree(arguments);
    wincompat::deliverExitCode(static_cast<DWORD>(result));
    return result;
}
