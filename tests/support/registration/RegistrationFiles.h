// Helpers of the registration tests: files of the test machine by Windows path, and the registration
// file's bytes (UTF-16LE with or without the byte-order mark).
#pragma once

#include "wincompat/testing.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tova::test {

using Bytes = std::vector<unsigned char>;

// The host path of a Windows path of the test machine.
inline std::filesystem::path hostPathOf(const std::wstring& windowsPath) {
    return wincompat::toHostPath(windowsPath).value_or(std::filesystem::path());
}

// The file's bytes; nothing when it cannot be read.
inline std::optional<Bytes> readBytes(const std::wstring& windowsPath) {
    std::ifstream in(hostPathOf(windowsPath), std::ios::binary);
    if (!in)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::wstring& windowsPath, const Bytes& bytes) {
    const auto host = hostPathOf(windowsPath);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// UTF-16LE bytes of a text given in UTF-8 (a u8 literal or plain ASCII), led by FF FE when asked.
inline Bytes utf16le(const std::string& utf8, bool byteOrderMark = true) {
    Bytes bytes;
    if (byteOrderMark)
        bytes = {0xFF, 0xFE};
    const std::u16string units = wincompat::toUtf16(wincompat::fromUtf8(utf8));
    for (char16_t unit : units) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

// The registration file text for these codes, in the order given (JSON strings as written).
inline std::string registryText(const std::vector<std::string>& codes) {
    if (codes.empty())
        return "{}";
    std::string text = "{\"registry\":[";
    for (size_t i = 0; i < codes.size(); ++i)
        text += (i ? ",{\"appcode\":\"" : "{\"appcode\":\"") + codes[i] + "\"}";
    return text + "]}";
}

// Registration texts that name a member twice, each holding the code "A" in its first "registry": in the top
// object, in an entry, apart or spelt with an escape, and in a member the tool does not read.
inline const std::vector<std::string>& textsNamingAMemberTwice() {
    static const std::vector<std::string> texts = {
        R"({"registry":[{"appcode":"A"}],"registry":[{"appcode":"B"}]})",
        R"({"registry":[{"appcode":"A"}],"other":1,"registry":[]})",
        R"({"registry":[{"appcode":"A"}],"regi\u0073try":[{"appcode":"B"}]})",
        R"({"registry":[{"appcode":"A","appcode":"B"}]})",
        R"({"registry":[{"appcode":"A"},{"appcode":"B","x":1,"appcode":"C"}]})",
        R"({"other":{"x":1,"x":1},"registry":[{"appcode":"A"}]})",
    };
    return texts;
}

} // namespace tova::test
