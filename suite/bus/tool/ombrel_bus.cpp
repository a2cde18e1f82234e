// The bus command, for people and tests:
//   ombrel-bus publish <name> [<data>] [--publisher <text>]
//   ombrel-bus request <name> [<data>] [--publisher <text>] [--timeout <ms>]
//   ombrel-bus listen <name or pattern> [--pattern] [--count <n>] [--reply <data>]
// Received messages and replies print as JSON lines on standard output. listen says "listening" on
// standard error once it is subscribed, answers requests with --reply, and ends after --count messages or
// on SIGINT or SIGTERM. Exit codes: 0 done, 1 bad usage or bus failure, 2 the request timed out.
#include "internal/text.h"
#include "message_line.h"
#include "module/status/ModuleStatus.h"
#include "ombrel/host_bus.h"
#include "ombrel/stop_signals.h"

#include "wincompat/windows.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using ombrel::MessageHeader;

struct Options {
    std::wstring verb, name, data, publisher = L"ombrel-bus";
    std::uint64_t timeoutMs = 5000;
    bool pattern = false;
    std::uint64_t count = 0; // 0: until stopped
    std::optional<std::wstring> reply;
};

int usage() {
    std::fputs("usage: ombrel-bus publish <name> [<data>] [--publisher <text>]\n"
               "       ombrel-bus request <name> [<data>] [--publisher <text>] [--timeout <ms>]\n"
               "       ombrel-bus listen <name or pattern> [--pattern] [--count <n>] [--reply <data>]\n",
               stderr);
    return 1;
}

std::optional<std::uint64_t> number(const std::wstring& text) {
    if (text.empty())
        return std::nullopt;
    wchar_t* end = nullptr;
    unsigned long long value = std::wcstoull(text.c_str(), &end, 10);
    return *end == L'\0' ? std::optional<std::uint64_t>(value) : std::nullopt;
}

std::optional<Options> parse(int argc, wchar_t** argv) {
    if (argc < 3)
        return std::nullopt;
    Options options;
    options.verb = argv[1];
    std::vector<std::wstring> positional;
    for (int i = 2; i < argc; ++i) {
        std::wstring argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == L"--pattern") {
            options.pattern = true;
        } else if (argument == L"--publisher" && hasValue) {
            options.publisher = argv[++i];
        } else if (argument == L"--reply" && hasValue) {
            options.reply = argv[++i];
        } else if ((argument == L"--timeout" || argument == L"--count") && hasValue) {
            auto value = number(argv[++i]);
            if (!value)
                return std::nullopt;
            (argument == L"--timeout" ? options.timeoutMs : options.count) = *value;
        } else if (argument.starts_with(L"--")) {
            return std::nullopt;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.empty() || positional.size() > 2)
        return std::nullopt;
    options.name = positional[0];
    if (positional.size() == 2)
        options.data = positional[1];
    return options;
}

std::u16string utf16(const std::wstring& text) {
    return wincompat::toUtf16(text);
}

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A bus handle for the command's lifetime.
class Bus {
public:
    Bus() : m_table(*ombrel::hostBusFunctions()) { m_status = m_table.createHandle(&m_handle); }
    ~Bus() {
        if (m_handle != nullptr)
            m_table.releaseHandle(m_handle);
    }
    bool ok() const { return m_status == ombrel::kStatusSuccess; }
    ombrel::Status status() const { return m_status; }
    const ombrel::HostBusFunctions& table() const { return m_table; }
    void* handle() const { return m_handle; }

private:
    const ombrel::HostBusFunctions& m_table;
    void* m_handle = nullptr;
    ombrel::Status m_status;
};

int fail(const char* what, ombrel::Status status) {
    std::fprintf(stderr, "ombrel-bus: %s failed: %ls (0x%08X)\n", what, Ostrel::moduleStatusToString(status),
                 status);
    return 1;
}

int publish(Bus& bus, const Options& options) {
    MessageHeader header = ombrel::templateHeader();
    ombrel::Status status =
        bus.table().publish(bus.handle(), &header, utf16(options.name).c_str(),
                            utf16(options.publisher).c_str(), utf16(options.data).c_str());
    return status == ombrel::kStatusSuccess ? 0 : fail("publish", status);
}

struct ReplyOutcome {
    ombrel::Status status;
    std::string line;
};

ombrel::Status onReply(void* context, std::uint64_t, const MessageHeader* header, const char16_t* name,
                       const char16_t* publisher, const char16_t* data, ombrel::Status status) {
    auto& outcome = *static_cast<std::promise<ReplyOutcome>*>(context);
    outcome.set_value({status, status == ombrel::kStatusSuccess
                                   ? ombrel::messageLine(header, name, publisher, data)
                                   : std::string()});
    return ombrel::kStatusSuccess;
}

int request(Bus& bus, const Options& options) {
    std::promise<ReplyOutcome> promise;
    auto future = promise.get_future();
    MessageHeader header = ombrel::templateHeader();
    ombrel::Status status =
        bus.table().request(bus.handle(), 0, &promise, onReply, &header, utf16(options.name).c_str(),
                            utf16(options.publisher).c_str(), utf16(options.data).c_str(), options.timeoutMs);
    if (status != ombrel::kStatusSuccess)
        return fail("request", status);
    // The broker reports the time-out; the margin only covers a broker that went away.
    auto limit = std::chrono::milliseconds(options.timeoutMs) + std::chrono::seconds(5);
    if (future.wait_for(limit) != std::future_status::ready) {
        bus.table().removeReplyCallback(bus.handle(), onReply);
        return fail("request", ombrel::kStatusTimeout) + 1;
    }
    ReplyOutcome outcome = future.get();
    if (outcome.status == ombrel::kStatusTimeout)
        return fail("request", outcome.status) + 1;
    if (outcome.status != ombrel::kStatusSuccess)
        return fail("request", outcome.status);
    printLine(outcome.line);
    return 0;
}

struct Listener {
    const Options* options;
    Bus* bus;
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t received = 0;
};

ombrel::Status onMessage(void* context, const MessageHeader* header, const char16_t* name,
                         const char16_t* publisher, const char16_t* data) {
    auto& listener = *static_cast<Listener*>(context);
    printLine(ombrel::messageLine(header, name, publisher, data));
    if (listener.options->reply && header != nullptr && ombrel::testFlag(*header, ombrel::ReplyWanted)) {
        MessageHeader reply = ombrel::replyHeaderFor(*header);
        listener.bus->table().publish(listener.bus->handle(), &reply, name,
                                      utf16(listener.options->publisher).c_str(),
                                      utf16(*listener.options->reply).c_str());
    }
    {
        std::lock_guard guard(listener.lock);
        ++listener.received;
    }
    listener.changed.notify_all();
    return ombrel::kStatusSuccess;
}

int listen(Bus& bus, const Options& options) {
    Listener listener{&options, &bus, {}, {}, 0};
    auto subscribe = options.pattern ? bus.table().subscribeFilter : bus.table().subscribe;
    std::uint32_t id = subscribe(bus.handle(), &listener, onMessage, utf16(options.name).c_str());
    if (id == 0)
        return fail("subscribe", ombrel::kStatusUnsuccessful);
    std::fputs("listening\n", stderr);
    std::fflush(stderr);
    for (;;) {
        if (ombrel::waitForStopSignal(std::chrono::milliseconds(50)))
            break;
        std::lock_guard guard(listener.lock);
        if (options.count != 0 && listener.received >= options.count)
            break;
    }
    bus.table().unsubscribe(bus.handle(), id);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    auto options = parse(argc, argv);
    if (!options ||
        (options->verb != L"publish" && options->verb != L"request" && options->verb != L"listen"))
        return usage();
    ombrel::blockStopSignals();
    Bus bus;
    if (!bus.ok())
        return fail("connecting to the bus", bus.status());
    if (options->verb == L"publish")
        return publish(bus, *options);
    if (options->verb == L"request")
        return request(bus, *options);
    return listen(bus, *options);
}
