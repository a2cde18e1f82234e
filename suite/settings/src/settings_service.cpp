#include "settingsmgr/settings_service.h"

#include "bus_text.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

namespace settingsmgr {

namespace {

const std::wstring kPublisher = L"SettingsManager";

// The header's size field: the header, the three texts in UTF-16 and their terminators.
std::uint32_t messageSize(const std::u16string& name, const std::u16string& publisher,
                          const std::u16string& data) {
    std::size_t units = name.size() + publisher.size() + data.size() + 3;
    return static_cast<std::uint32_t>(sizeof(ombrel::MessageHeader) + units * sizeof(char16_t));
}

} // namespace

SettingsService::SettingsService(const ombrel::HostBusFunctions& bus, void* handle,
                                 std::shared_ptr<PropertyStore> store)
    : m_bus(bus), m_handle(handle), m_requests(std::move(store)) {
    for (const std::wstring& name : SettingsRequests::requestNames()) {
        std::u16string text = toBusText(name);
        std::uint32_t id = m_bus.subscribe(m_handle, this, &SettingsService::onMessage, text.c_str());
        if (id == 0) {
            unsubscribeAll();
            throw std::runtime_error("settings manager: the bus refused a subscription");
        }
        m_subscriptions.push_back(id);
    }
}

SettingsService::~SettingsService() {
    unsubscribeAll();
}

void SettingsService::unsubscribeAll() {
    for (std::uint32_t id : m_subscriptions)
        m_bus.unsubscribe(m_handle, id);
    m_subscriptions.clear();
}

ombrel::Status SettingsService::onMessage(void* context, const ombrel::MessageHeader* header,
                                          const char16_t* name, const char16_t*, const char16_t* data) {
    try {
        return static_cast<SettingsService*>(context)->onRequest(header, name, data);
    } catch (...) {
        return ombrel::kStatusUnknownException;
    }
}

ombrel::Status SettingsService::onRequest(const ombrel::MessageHeader* header, const char16_t* name,
                                          const char16_t* data) {
    std::lock_guard lock(m_lock);
    std::optional<Answer> answer = m_requests.handle(fromBusText(name), fromBusText(data));
    if (!answer)
        return ombrel::kStatusNotSupported;
    if (header != nullptr && ombrel::testFlag(*header, ombrel::ReplyWanted))
        publishReply(*header, answer->replyName, answer->data);
    for (const Notification& notification : answer->notifications)
        publish(ombrel::templateHeader(), notification.name, notification.data);
    return ombrel::kStatusSuccess;
}

// The reply goes to the requester alone; a copy without the Reply flag and the reply-to id follows for
// the subscribers of the reply's name, as the system publishes its replies.
void SettingsService::publishReply(const ombrel::MessageHeader& request, const std::wstring& name,
                                   const std::wstring& data) {
    ombrel::MessageHeader header = ombrel::replyHeaderFor(request);
    ombrel::setFlag(header, ombrel::NonReplyCopyMade);
    if (publish(header, name, data) != ombrel::kStatusSuccess)
        return;
    ombrel::clearFlag(header, ombrel::Reply);
    std::memset(header.replyToId, 0, sizeof(header.replyToId));
    publish(header, name, data);
}

ombrel::Status SettingsService::publish(ombrel::MessageHeader header, const std::wstring& name,
                                        const std::wstring& data) {
    std::u16string nameText = toBusText(name);
    std::u16string publisherText = toBusText(kPublisher);
    std::u16string dataText = toBusText(data);
    header.size = messageSize(nameText, publisherText, dataText);
    return m_bus.publish(m_handle, &header, nameText.c_str(), publisherText.c_str(), dataText.c_str());
}

} // namespace settingsmgr
