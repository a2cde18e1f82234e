// Stands in for the notifier: writes its first argument (the wide characters' bytes, as received) to
// "<machine root>/launch-echo/argument.bin", its argument count and session to "launch-echo/facts.txt",
// the argument file first.
#include "wincompat/windows.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

int wmain(int argc, wchar_t** argv) {
    const char* root = std::getenv("WINCOMPAT_ROOT");
    if (root == nullptr)
        return 3;
    std::filesystem::path folder = std::filesystem::path(root) / "launch-echo";
    std::filesystem::create_directories(folder);
    if (argc > 1) {
        std::ofstream argument(folder / "argument.bin", std::ios::binary);
        argument.write(reinterpret_cast<const char*>(argv[1]),
                       static_cast<std::streamsize>(std::wcslen(argv[1]) * sizeof(wchar_t)));
    }
    DWORD session = 0xFFFFFFFF;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    // Written to a temporary name and renamed, so a reader never sees half of it.
    std::ofstream(folder / "facts.tmp") << "argc=" << argc << " session=" << session << "\n";
    std::filesystem::rename(folder / "facts.tmp", folder / "facts.txt");
    return 0;
}
