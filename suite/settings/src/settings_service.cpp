#include "settingsmgr/settings_service.h"

#include "messaging/message/Message.h"
#include "messaging/message/MessageFlag.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace settingsmgr {

namespace {

const std::wstring kPublisher = L"SettingsManager";

} // namespace

SettingsService::SettingsService(std::shared_ptr<Ostrel::MessageBus> bus,
                                 std::shared_ptr<PropertyStore> store)
    : m_bus(std::move(bus)), m_requests(std::move(store)) {
    for (const std::wstring& name : SettingsRequests::requestNames()) {
        ModuleStatus status = m_bus->subscribeNoAlias(
            name, [this](std::shared_ptr<Ostrel::Message> request) { return onRequest(request); });
        if (status != MODULE_STATUS_SUCCESS) {
            unsubscribeAll();
            throw std::runtime_error("settings manager: the bus refused a subscription");
        }
    }
}

SettingsService::~SettingsService() {
    unsubscribeAll();
}

void SettingsService::unsubscribeAll() {
    for (const std::wstring& name : SettingsRequests::requestNames())
        m_bus->unsubscribe(name);
}

ModuleStatus SettingsService::onRequest(const std::shared_ptr<Ostrel::Message>& request) {
    if (!request)
        return MODULE_STATUS_INVALID_PARAMETER;
    std::lock_guard lock(m_lock);
    std::optional<Answer> answer = m_requests.handle(request->getName(), request->getData());
    if (!answer)
        return MODULE_STATUS_NOT_SUPPORTED;
    if (request->getHeader()->testFlag(Ostrel::MessageFlag::ReplyWanted)) {
        std::shared_ptr<Ostrel::Message> reply =
            request->createReply(answer->replyName, kPublisher, answer->data);
        if (reply)
            m_bus->publish(reply);
    }
    for (const Notification& notification : answer->notifications) {
        if (auto message = Ostrel::Message::create(notification.name, kPublisher, notification.data))
            m_bus->publish(message);
    }
    return MODULE_STATUS_SUCCESS;
}

} // namespace settingsmgr
