// Test helper: writes what it received to the file named by its first argument (a "Z:\" path): its
// command line, its session, its bitness and then every further argument, each as a length and UTF-8
// bytes, so that the test can compare them exactly.
#include "wincompat/windows.h"

#include <fstream>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        auto code = static_cast<char32_t>(c);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

void record(std::ofstream& out, const std::wstring& text) {
    std::string bytes = utf8(text);
    out << bytes.size() << ':' << bytes << '\n';
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    std::wstring target = argv[1];
    if (target.rfind(L"Z:", 0) != 0)
        return 3;
    std::string path = utf8(target.substr(2));
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::ofstream out(path, std::ios::binary);
    DWORD session = 0xFFFFFFFF;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    record(out, GetCommandLineW());
    record(out, std::to_wstring(session));
    record(out, wow64 ? L"32" : L"64");
    for (int i = 2; i < argc; ++i)
        record(out, argv[i]);
    return out.good() ? 0 : 4;
}
