// Entry adapter of console programs: sets up the process and calls the program's wmain with the
// arguments of its Windows command line as the C runtime splits them; the 32-bit result reaches the
// parent.
#include "internal/command_line.h"
#include "internal/process_state.h"

#include "wincompat/entry.h"
#include "wincompat/process.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    wincompat::initializeProcess(argc, argv);
    const std::wstring_view line = GetCommandLineW();
    // With no command line at all the runtime parses the program's own path instead.
    std::vector<std::wstring> texts =
        wincompat::splitRuntimeArguments(line.empty() ? std::wstring_view(wincompat::programPath()) : line);
    std::vector<wchar_t*> arguments;
    for (std::wstring& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    int result = wmain(static_cast<int>(texts.size()), arguments.data());
    wincompat::deliverExitCode(static_cast<DWORD>(result));
    return result;
}
