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

// The source name of every line the client logs.
inline constexpr const wchar_t* settingsLogSource = L"SettingsManagerClient";

// What an operation logs around the checks that every request shares, and the operation's qualified name,
// under which its lines are logged. A null text is not logged (and for statusFalse, not checked).
struct RequestLog {
    const wchar_t* function;
    // The bus refused the request; the arguments are the status's name and number.
    const wchar_t* refused;
    // Single replies: "status" false after the name check (set and remove; get reads it with the value).
    const wchar_t* statusFalse = nullptr;
    // List replies that were not accepted, after the acceptance's own line; the arguments are the request's
    // status name and number.
    const wchar_t* notAccepted = nullptr;
    // List replies whose "responses" is not a list of objects (logged at level Error).
    const wchar_t* unreadable = nullptr;
};

// The texts of a list operation's walk over the elements of "responses".
struct ResponseLog {
    const wchar_t* function;
    // An element whose name was not requested; the argument is the name.
    const wchar_t* unexpected;
};

class SettingsManagerClient::Impl {
public:
    enum class ReplyForm { Single, List };

    explicit Impl(std::shared_ptr<MessageBus> bus);

    // Sends one request (the compact text of the request object, empty publisher), waits for its outcome
    // and accepts the reply as a JSON object; a single reply must then carry the requested name and, when
    // the log has a statusFalse text, a true "status". The first failing step logs and ends the request.
    bool request(const std::wstring& messageName, const JSONFormatter& request, ReplyForm form,
                 const RequestLog& log, JSONFormatter& replyObject, const std::uint64_t& timeoutMs);
    // A list request, then the elements of its reply's "responses".
    bool requestList(const std::wstring& messageName, const JSONFormatter& request, const RequestLog& log,
                     std::vector<JSONFormatter>& responses, const std::uint64_t& timeoutMs);
    // The elements of a list reply's "responses"; log.unreadable is logged when they cannot be read.
    static bool responses(const JSONFormatter& replyObject, const RequestLog& log,
                          std::vector<JSONFormatter>& elements);
    // Walks the elements that name a requested property (an entry of statuses): an element without a
    // readable name or with a name not requested is logged and skipped; the entry of the others turns true
    // when accept says so.
    static void
    collect(const std::vector<JSONFormatter>& elements, const ResponseLog& log, PropertyStatusMap& statuses,
            const std::function<bool(const std::wstring& name, const JSONFormatter& element)>& accept);
    // A set or remove element's "status": unreadable and false are logged (with the name) as failures.
    static bool elementSucceeded(const JSONFormatter& element, const std::wstring& name,
                                 const wchar_t* function, const wchar_t* statusFalse);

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
