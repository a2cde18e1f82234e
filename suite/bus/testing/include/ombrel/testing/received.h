// Test side of the bus: a received message kept by value, and an inbox that collects them for a test to
// wait on (always with a deadline).
#pragma once

#include "ombrel/message_header.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing {

struct Received {
    MessageHeader header{};
    bool hasHeader = false;
    std::u16string name, publisher, data;

    static Received copy(const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                         const char16_t* data);
};

inline constexpr std::chrono::seconds kPatience(30);

class Inbox {
public:
    void add(Received message);
    // Waits until at least `count` messages are in, or the deadline passes; true when they are in.
    bool waitForCount(std::size_t count, std::chrono::milliseconds limit = kPatience);
    // The first message (in arrival order) for which `match` holds, waiting up to `limit` for it.
    std::optional<Received> waitFor(const std::function<bool(const Received&)>& match,
                                    std::chrono::milliseconds limit = kPatience);
    std::vector<Received> all() const;
    std::size_t size() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Received> m_messages;
};

} // namespace ombrel::testing
