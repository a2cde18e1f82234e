// A record of the bus traffic: the broker hands every message it routes to a trace, on its own thread.
// The module host writes the trace as JSON lines (docs/module-host.md).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace ombrel {

// One message as the broker routes it, after it stamped the sender and set the flags. The texts are the
// bus's UTF-8 (a lone UTF-16 surrogate travels as the three bytes of its code point).
struct TracedMessage {
    std::string_view kind; // "publish", "request" or "reply"
    std::string_view name;
    std::string_view source;
    std::string_view data;
    std::uint32_t flags = 0;       // the header's flags as delivered
    std::uint32_t session = 0;     // the sender's session
    std::uint32_t pid = 0;         // the sender's process
    std::uint64_t correlation = 0; // the id the broker gave the message
    std::uint64_t replyTo = 0;     // a reply's request id (0 for other messages)
};

class BusTrace {
public:
    virtual ~BusTrace() = default;
    // Called on the broker's thread for each routed message; must not throw.
    virtual void record(const TracedMessage& message) noexcept = 0;
};

// Writes one JSON object per line to a file (made anew), flushed after each line so readers see every
// routed message at once. Throws std::runtime_error when the file cannot be made.
class JsonLinesTrace : public BusTrace {
public:
    explicit JsonLinesTrace(const std::filesystem::path& file);
    void record(const TracedMessage& message) noexcept override;

    // The line written for a message, without its line end.
    static std::string format(const TracedMessage& message);

private:
    std::mutex m_mutex;
    std::ofstream m_out;
};

} // namespace ombrel
