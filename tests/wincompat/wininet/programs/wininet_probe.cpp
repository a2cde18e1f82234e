// Reports whether this process maps the WinInet transfer library: after a session was opened and closed,
// and after a URL was opened (on the port given as argument, where nothing listens). Prints one line:
// "session=<0|1> url=<0|1> error=<last error of InternetOpenUrlW>".
#include "wincompat/windows.h"
#include "wincompat/wininet.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool transferLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libcurl") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    HINTERNET session = InternetOpenW(L"probe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == nullptr)
        return 3;
    InternetCloseHandle(session);
    const bool afterSession = transferLibraryMapped();

    session = InternetOpenW(L"probe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const std::wstring url = L"https://127.0.0.1:" + std::wstring(argv[1]) + L"/a.png";
    HINTERNET file = InternetOpenUrlW(session, url.c_str(), nullptr, 0, 0, 0);
    const DWORD error = GetLastError();
    if (file != nullptr)
        InternetCloseHandle(file);
    InternetCloseHandle(session);
    std::printf("session=%d url=%d error=%lu\n", afterSession ? 1 : 0, transferLibraryMapped() ? 1 : 0,
                static_cast<unsigned long>(error));
    return 0;
}
