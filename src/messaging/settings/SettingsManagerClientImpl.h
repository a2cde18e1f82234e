// The request and reply routines behind SettingsManagerClient. Its one member is the bus.
#pragma once

#include "messaging/json/JSONFormatter.h"
#include "messaging/message/MessageBus.h"
#include "messaging/message/Reply.h"
#include "messaging/settings/SettingsManagerClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel {

class SettingsManagerClient::Impl {
public:
    explicit Impl(std::shared_ptr<MessageBus> bus);

    // Sends one request (the compact text of the request object, empty publisher) and, when the bus took
    // it, waits for its outcome. The result is the bus's status; the reply is set only when it is 0.
    ModuleStatus sendRequest(const std::wstring& messageName, const JSONFormatter& request,
                             std::shared_ptr<Reply>& reply, const std::uint64_t& timeoutMs);

    // Sends a prepared set-one request and checks its reply.
    bool setProperty(const JSONFormatter& request, const std::uint64_t& timeoutMs);
    // Sends a set-list request with every entry of the map; the status map has one entry per name.
    PropertyStatusMap setProperties(const PropertyValueMap& values, bool isVolatile,
                                    const std::uint64_t& timeoutMs);
    bool sendSetPropertiesRequest(const JSONFormatter& request, JSONFormatter& reply,
                                  const std::uint64_t& timeoutMs);

    // The reply's outcome and its data as a JSON object (single and list requests differ in their texts).
    static bool getSettingPropertyResponse(const std::shared_ptr<Reply>& reply, JSONFormatter& replyObject);
    static bool getSettingPropertyResponseList(const std::shared_ptr<Reply>& reply,
                                               JSONFormatter& replyObject);
    // The elements of "responses", in order; a missing member is an empty list.
    static bool parseResponseList(const JSONFormatter& replyObject, std::vector<JSONFormatter>& responses);
    // The reply's "name" must equal the requested name exactly.
    static bool verifyPropertyName(const std::wstring& requestedName, const JSONFormatter& replyObject);
    // A get reply's "status" (true) and "value".
    static bool getPropertyValue(const JSONFormatter& replyObject, std::wstring& value);
    // Runs a text conversion; its invalid-argument and out-of-range failures are logged, any failure is
    // false.
    static bool tryConvert(const std::function<void()>& conversion);

    std::shared_ptr<MessageBus> bus;
};

} // namespace Ostrel
