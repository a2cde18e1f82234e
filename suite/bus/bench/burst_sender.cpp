// The sender of the burst benchmark (scripts/bench burst): sends one request per file of a folder, all at
// once over one bus handle, then waits for every reply and prints each as a JSON line, in the order they
// come.
//
//   ombrel-burst <name> <folder> [--publisher <text>] [--timeout <ms>]
//
// The files' contents are the requests' data. Standard error gets how long sending took. Exit codes: 0
// every request answered, 1 bad usage or bus failure, 2 some were not answered in time.
#include "internal/text.h"
#include "message_line.h"
#include "ombrel/host_bus.h"

#include "wincompat/windows.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ombrel::MessageHeader;

struct Replies {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t count = 0;
    std::vector<std::string> lines;
};

ombrel::Status onReply(void* context, std::uint64_t, const MessageHeader* header, const char16_t* name,
                       const char16_t* publisher, const char16_t* data, ombrel::Status status) {
    auto& replies = *static_cast<Replies*>(context);
    std::string line = status == ombrel::kStatusSuccess ? ombrel::messageLine(header, name, publisher, data)
                                                        : "{\"status\":" + std::to_string(status) + "}";
    {
        std::lock_guard guard(replies.lock);
        replies.lines.push_back(std::move(line));
        ++replies.count;
    }
    replies.changed.notify_all();
    return ombrel::kStatusSuccess;
}

std::u16string utf16(const std::string& utf8) {
    return wincompat::toUtf16(wincompat::fromUtf8(utf8));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    std::wstring publisher = L"ombrel-burst";
    std::uint64_t timeoutMs = 60000;
    std::vector<std::wstring> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == L"--publisher" && i + 1 < arguments.size())
            publisher = arguments[++i];
        else if (arguments[i] == L"--timeout" && i + 1 < arguments.size())
            timeoutMs = std::wcstoull(arguments[++i].c_str(), nullptr, 10);
        else
            positional.push_back(arguments[i]);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: ombrel-burst <name> <folder> [--publisher <text>] [--timeout <ms>]\n");
        return 1;
    }
    std::vector<std::string> data;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(wincompat::toUtf8(positional[1])))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::u16string> texts;
    for (const auto& text : data)
        texts.push_back(utf16(text));

    const auto& table = *ombrel::hostBusFunctions();
    void* handle = nullptr;
    if (ombrel::Status status = table.createHandle(&handle); status != ombrel::kStatusSuccess) {
        std::fprintf(stderr, "ombrel-burst: connecting to the bus failed (0x%08X)\n", status);
        return 1;
    }
    const std::u16string name = wincompat::toUtf16(positional[0]);
    const std::u16string from = wincompat::toUtf16(publisher);
    Replies replies;
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        MessageHeader header = ombrel::templateHeader();
        if (table.request(handle, i, &replies, onReply, &header, name.c_str(), from.c_str(), texts[i].c_str(),
                          timeoutMs) == ombrel::kStatusSuccess)
            ++sent;
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::fprintf(stderr, "ombrel-burst: %zu requests sent in %lld ms\n", sent,
                 static_cast<long long>(took.count()));
    bool all = false;
    {
        std::unique_lock guard(replies.lock);
        all = replies.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs) + std::chrono::seconds(5),
                                       [&] { return replies.count >= sent; });
        for (const auto& line : replies.lines)
            std::printf("%s\n", line.c_str());
    }
    table.removeReplyCallback(handle, onReply);
    table.releaseHandle(handle);
    return all && sent == texts.size() ? 0 : 2;
}
