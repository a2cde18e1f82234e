#include "ombrel/testing/bus_client.h"

namespace ombrel::testing {

BusClient::BusClient(const HostBusFunctions& table) : m_table(table) {
    m_status = m_table.createHandle(&m_handle);
}

BusClient::~BusClient() {
    release();
}

ombrel::Status BusClient::release() {
    if (m_handle == nullptr)
        return ombrel::kStatusInvalidHandle;
    ombrel::Status status = m_table.releaseHandle(m_handle);
    m_handle = nullptr;
    // No callback runs any more: what is left is never answered.
    std::lock_guard lock(m_lock);
    m_handlers.clear();
    m_retired.clear();
    m_pending.clear();
    return status;
}

std::uint32_t BusClient::add(const std::u16string& text, Handler handler, bool pattern) {
    auto owned = std::make_unique<Handler>(std::move(handler));
    Handler* context = owned.get();
    std::uint32_t id = pattern ? m_table.subscribeFilter(m_handle, context, onMessage, text.c_str())
                               : m_table.subscribe(m_handle, context, onMessage, text.c_str());
    if (id != 0) {
        std::lock_guard lock(m_lock);
        m_handlers.emplace(id, std::move(owned));
    }
    return id;
}

std::uint32_t BusClient::subscribe(const std::u16string& name, Handler handler) {
    return add(name, std::move(handler), false);
}

std::uint32_t BusClient::subscribeFilter(const std::u16string& pattern, Handler handler) {
    return add(pattern, std::move(handler), true);
}

std::uint32_t BusClient::collect(const std::u16string& name, Inbox& inbox) {
    return subscribe(name, [&inbox](const Received& message) {
        inbox.add(message);
        return ombrel::kStatusSuccess;
    });
}

ombrel::Status BusClient::unsubscribe(std::uint32_t id) {
    ombrel::Status status = m_table.unsubscribe(m_handle, id);
    // The handler may be the one calling: it is kept until the client goes.
    std::lock_guard lock(m_lock);
    if (auto found = m_handlers.find(id); found != m_handlers.end()) {
        m_retired.push_back(std::move(found->second));
        m_handlers.erase(found);
    }
    return status;
}

ombrel::Status BusClient::publish(const std::u16string& name, const std::u16string& data,
                                  const MessageHeader* header, const std::u16string& publisher) {
    MessageHeader fresh = templateHeader();
    return m_table.publish(m_handle, header != nullptr ? header : &fresh, name.c_str(), publisher.c_str(),
                           data.c_str());
}

std::future<ReplyOutcome> BusClient::request(const std::u16string& name, const std::u16string& data,
                                             std::uint64_t timeoutMs, std::uint64_t index) {
    auto pending = std::make_unique<PendingReply>();
    pending->client = this;
    PendingReply* context = pending.get();
    auto future = pending->promise.get_future();
    {
        std::lock_guard lock(m_lock);
        m_pending.emplace(context, std::move(pending));
    }
    MessageHeader header = templateHeader();
    ombrel::Status status = m_table.request(m_handle, index, context, onReply, &header, name.c_str(), u"test",
                                            data.c_str(), timeoutMs);
    if (status != ombrel::kStatusSuccess) {
        std::lock_guard lock(m_lock);
        auto found = m_pending.find(context);
        if (found != m_pending.end()) {
            found->second->promise.set_value({index, status, {}});
            m_pending.erase(found);
        }
    }
    return future;
}

ombrel::Status BusClient::reply(const Received& request, const std::u16string& data) {
    MessageHeader header = replyHeaderFor(request.header);
    return publish(request.name, data, &header);
}

ombrel::Status BusClient::onMessage(void* context, const MessageHeader* header, const char16_t* name,
                                    const char16_t* publisher, const char16_t* data) {
    return (*static_cast<Handler*>(context))(Received::copy(header, name, publisher, data));
}

ombrel::Status BusClient::onReply(void* context, std::uint64_t index, const MessageHeader* header,
                                  const char16_t* name, const char16_t* publisher, const char16_t* data,
                                  ombrel::Status status) {
    auto* pending = static_cast<PendingReply*>(context);
    BusClient& client = *pending->client;
    std::unique_ptr<PendingReply> owned;
    {
        std::lock_guard lock(client.m_lock);
        auto found = client.m_pending.find(pending);
        if (found == client.m_pending.end())
            return ombrel::kStatusNotFound;
        owned = std::move(found->second);
        client.m_pending.erase(found);
    }
    ReplyOutcome outcome{index, status, {}};
    if (status == ombrel::kStatusSuccess)
        outcome.message = Received::copy(header, name, publisher, data);
    owned->promise.set_value(std::move(outcome));
    return ombrel::kStatusSuccess;
}

} // namespace ombrel::testing
