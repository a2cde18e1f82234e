// Test helper: runs until the file named by its first argument (a "Z:\" path) exists, then ends with 0;
// gives up with 1 after a minute.
#include "wincompat/windows.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    std::wstring target = argv[1];
    if (target.rfind(L"Z:", 0) != 0)
        return 3;
    std::wstring path = target.substr(2);
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
