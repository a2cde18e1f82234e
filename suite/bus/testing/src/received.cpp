#include "ombrel/testing/received.h"

#include <cstring>

namespace ombrel::testing {

Received Received::copy(const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                        const char16_t* data) {
    Received received;
    if (header != nullptr) {
        std::memcpy(&received.header, header,
                    header->version == kHeaderVersion2 ? sizeof(MessageHeader) : kHeaderV1Size);
        received.hasHeader = true;
    }
    received.name = name != nullptr ? name : u"";
    received.publisher = publisher != nullptr ? publisher : u"";
    received.data = data != nullptr ? data : u"";
    return received;
}

void Inbox::add(Received message) {
    {
        std::lock_guard lock(m_lock);
        m_messages.push_back(std::move(message));
    }
    m_changed.notify_all();
}

bool Inbox::waitForCount(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return m_messages.size() >= count; });
}

std::optional<Received> Inbox::waitFor(const std::function<bool(const Received&)>& match,
                                       std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    std::optional<Received> found;
    m_changed.wait_for(lock, limit, [&] {
        for (const Received& message : m_messages)
            if (match(message)) {
                found = message;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<Received> Inbox::all() const {
    std::lock_guard lock(m_lock);
    return m_messages;
}

std::size_t Inbox::size() const {
    std::lock_guard lock(m_lock);
    return m_messages.size();
}

} // namespace ombrel::testing
