#include "messaging/message/MessageBusClient.h"

#include "messaging/message/ReplyImpl.h"

#include "foundation/Logging/Log.h"

#include <utility>

namespace Ostrel {

MessageBusClient::MessageBusClient(std::shared_ptr<MessageBusShim> shim,
                                   std::shared_ptr<ProcessAPI> processAPI)
    : m_shim(std::move(shim)), m_processAPI(std::move(processAPI)) {
    if (!m_processAPI)
        m_processAPI = std::make_shared<ProcessAPI>();
    m_replyFunction = [this](std::uint64_t index, const std::shared_ptr<Message>& message,
                             ModuleStatus status) { return replyCallback(index, message, status); };

    DWORD processId = m_processAPI->getCurrentProcessId();
    DWORD sessionId = 0;
    if (m_processAPI->processIdToSessionId(processId, &sessionId)) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_NORMAL, L"Found session id %ld for process %ld", sessionId, processId);
        m_sessionId = sessionId;
    } else {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR,
                 L"Failed to get the session id for process %ld - defaulting to %ld", processId,
                 static_cast<LONG>(0));
        m_sessionId = 0;
    }
}

MessageBusClient::~MessageBusClient() {
    shutdownGuarded();
}

ModuleStatus MessageBusClient::publish(const std::shared_ptr<Message>& message) {
    return internalPublish(message, false);
}

ModuleStatus MessageBusClient::publishEx(const std::shared_ptr<Message>& message) {
    return internalPublish(message, true);
}

ModuleStatus MessageBusClient::requestAsync(const std::shared_ptr<Message>& message, ReplyHandler completion,
                                            const std::uint64_t& timeoutMs) {
    return internalRequest(message, std::move(completion), timeoutMs, false);
}

ModuleStatus MessageBusClient::request(const std::shared_ptr<Message>& message, std::shared_ptr<Reply>& reply,
                                       const std::uint64_t& timeoutMs) {
    return internalRequest(message, reply, timeoutMs, false);
}

ModuleStatus MessageBusClient::requestAsyncEx(const std::shared_ptr<Message>& message,
                                              ReplyHandler completion, const std::uint64_t& timeoutMs) {
    return internalRequest(message, std::move(completion), timeoutMs, true);
}

ModuleStatus MessageBusClient::requestEx(const std::shared_ptr<Message>& message,
                                         std::shared_ptr<Reply>& reply, const std::uint64_t& timeoutMs) {
    return internalRequest(message, reply, timeoutMs, true);
}

ModuleStatus MessageBusClient::subscribe(const std::wstring& name, const std::wstring& alias,
                                         MessageHandler handler) {
    std::lock_guard lock(m_subscriptionLock);
    AliasEntry& entry = m_aliases[alias];
    entry.names.push_back({0, name, std::make_shared<MessageHandler>(std::move(handler))});
    std::uint32_t id = m_shim->subscribe(name, entry.names.back().handler.get());
    if (id == 0) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to subscribe. Alias: %ls Message name: %ls",
                 alias.c_str(), name.c_str());
        entry.names.pop_back();
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    entry.names.back().id = id;
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus MessageBusClient::subscribeNoAlias(const std::wstring& name, MessageHandler handler) {
    return subscribe(name, name, std::move(handler));
}

ModuleStatus MessageBusClient::subscribeInSession(const std::wstring& name, const std::wstring& alias,
                                                  MessageHandler handler) {
    return subscribe(name, alias, inSession(std::move(handler)));
}

ModuleStatus MessageBusClient::subscribeInSessionNoAlias(const std::wstring& name, MessageHandler handler) {
    return subscribeInSession(name, name, std::move(handler));
}

ModuleStatus MessageBusClient::subscribeFilter(const std::wstring& pattern, const std::wstring& alias,
                                               MessageHandler handler) {
    std::wregex compiled;
    try {
        compiled.assign(pattern, std::regex_constants::ECMAScript | std::regex_constants::nosubs |
                                     std::regex_constants::optimize);
    } catch (const std::regex_error& error) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR,
                 L"subscribeFilter failed. Regex error with regex \"%ls\" [caught: %hs]", pattern.c_str(),
                 error.what());
        return MODULE_STATUS_INVALID_PARAMETER;
    }

    std::lock_guard lock(m_subscriptionLock);
    AliasEntry& entry = m_aliases[alias];
    entry.patterns.push_back(
        {0, pattern, std::move(compiled), std::make_shared<MessageHandler>(std::move(handler))});
    std::uint32_t id = m_shim->subscribeFilter(pattern, entry.patterns.back().handler.get());
    if (id == 0) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to subscribeFilter. Alias: %ls Message nameRegex: %ls",
                 alias.c_str(), pattern.c_str());
        entry.patterns.pop_back();
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    entry.patterns.back().id = id;
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus MessageBusClient::subscribeFilterNoAlias(const std::wstring& pattern, MessageHandler handler) {
    return subscribeFilter(pattern, pattern, std::move(handler));
}

ModuleStatus MessageBusClient::subscribeFilterInSession(const std::wstring& pattern,
                                                        const std::wstring& alias, MessageHandler handler) {
    return subscribeFilter(pattern, alias, inSession(std::move(handler)));
}

ModuleStatus MessageBusClient::subscribeFilterInSessionNoAlias(const std::wstring& pattern,
                                                               MessageHandler handler) {
    return subscribeFilterInSession(pattern, pattern, std::move(handler));
}

ModuleStatus MessageBusClient::unsubscribe(const std::wstring& alias) {
    std::lock_guard lock(m_subscriptionLock);
    auto found = m_aliases.find(alias);
    if (found == m_aliases.end()) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING, L"Subscription not found. Alias: %ls.", alias.c_str());
        return MODULE_STATUS_SUCCESS;
    }
    for (const NameSubscription& subscription : found->second.names)
        m_shim->unsubscribe(subscription.id);
    for (const PatternSubscription& subscription : found->second.patterns)
        m_shim->unsubscribe(subscription.id);
    m_aliases.erase(found);
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus MessageBusClient::dispatchDirectMessage(const std::shared_ptr<Message>& message) {
    if (!message)
        return MODULE_STATUS_INVALID_PARAMETER;
    const std::wstring& name = message->getName();
    // Outside names reach the patterns here: one longer than any the bus carries is refused before a
    // pattern (whose matcher may recurse once per character) sees it.
    if (name.size() > kMaxMessageNameLength) {
        TOVA_LOG(
            ETWLogging::LOG_LEVEL_ERROR,
            L"Message name of %lu characters is longer than the bus allows (%lu). Message not dispatched.",
            static_cast<DWORD>(name.size()), static_cast<DWORD>(kMaxMessageNameLength));
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard lock(m_subscriptionLock);
    for (const auto& [alias, entry] : m_aliases) {
        for (const NameSubscription& subscription : entry.names) {
            if (subscription.name == name)
                (*subscription.handler)(message);
        }
        for (const PatternSubscription& subscription : entry.patterns) {
            if (std::regex_match(name, subscription.compiled))
                (*subscription.handler)(message);
        }
    }
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus MessageBusClient::replyCallback(std::uint64_t requestIndex,
                                             const std::shared_ptr<Message>& message, ModuleStatus status) {
    PendingEntry entry;
    {
        std::lock_guard lock(m_pendingLock);
        auto found = m_pending.find(requestIndex);
        if (found == m_pending.end()) {
            TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING, L"Reply index not found. Returning");
            return MODULE_STATUS_NOT_FOUND;
        }
        entry = std::move(found->second);
        m_pending.erase(found);
    }

    if (status == MODULE_STATUS_SUCCESS)
        entry.promise.set_value(message);
    else if (status == MODULE_STATUS_TIMEOUT)
        entry.promise.set_exception(makeReplyTimedOutError());
    else
        entry.promise.set_exception(makeReplyFailedError());

    if (entry.completion) {
        try {
            entry.completion();
        } catch (...) {
            // A completion's failure stays with it; the host is told the reply was taken.
        }
    }
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus MessageBusClient::internalPublish(const std::shared_ptr<Message>& message, bool ex) {
    if (!message)
        return MODULE_STATUS_INVALID_PARAMETER;

    MessageHeader* header = message->getHeader();
    bool copyFollows = header->testFlag(MessageFlag::Reply) &&
                       !header->testFlag(MessageFlag::NoNonReplyCopy) &&
                       !header->testFlag(MessageFlag::NonReplyCopyMade);
    if (copyFollows)
        header->setFlag(MessageFlag::NonReplyCopyMade);

    ModuleStatus result = m_shim->publish(message, ex);
    if (result != MODULE_STATUS_SUCCESS) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to publish message. Error code %lu.", result);
        return result;
    }
    if (!copyFollows)
        return MODULE_STATUS_SUCCESS;

    header->clearFlag(MessageFlag::Reply);
    header->clearReplyTo();
    ModuleStatus copyResult = m_shim->publish(message, ex);
    if (copyResult != MODULE_STATUS_SUCCESS)
        TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING,
                 L"Failed to publish non-reply copy of the message. Error code %lu.", copyResult);
    return MODULE_STATUS_SUCCESS;
}

bool MessageBusClient::addPending(std::uint64_t& index, ReplyOutcome& outcome, ReplyHandler completion) {
    std::lock_guard lock(m_pendingLock);
    index = m_requestCounter++;
    auto [entry, inserted] = m_pending.try_emplace(index);
    if (!inserted)
        return false;
    outcome = entry->second.promise.get_future().share();
    if (completion) {
        entry->second.completion = [outcome, completion = std::move(completion)] {
            std::shared_ptr<Reply> reply = ReplyImpl::create(outcome, 0);
            reply->wait();
            completion(reply);
        };
    }
    return true;
}

void MessageBusClient::removePending(std::uint64_t index) {
    std::lock_guard lock(m_pendingLock);
    m_pending.erase(index);
}

ModuleStatus MessageBusClient::internalRequest(const std::shared_ptr<Message>& message,
                                               std::shared_ptr<Reply>& reply, const std::uint64_t& timeoutMs,
                                               bool ex) {
    std::uint64_t index = 0;
    ReplyOutcome outcome;
    if (!addPending(index, outcome, nullptr)) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Unable to create reply promise. Returning.");
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus result = m_shim->request(message, index, &m_replyFunction, timeoutMs, ex);
    if (result != MODULE_STATUS_SUCCESS) {
        removePending(index);
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to make request. Error code %lu.", result);
        return result;
    }
    reply = ReplyImpl::create(std::move(outcome), timeoutMs);
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus MessageBusClient::internalRequest(const std::shared_ptr<Message>& message,
                                               ReplyHandler completion, const std::uint64_t& timeoutMs,
                                               bool ex) {
    std::uint64_t index = 0;
    ReplyOutcome outcome;
    if (!addPending(index, outcome, std::move(completion))) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Unable to create reply promise. Returning.");
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus result = m_shim->request(message, index, &m_replyFunction, timeoutMs, ex);
    if (result != MODULE_STATUS_SUCCESS) {
        removePending(index);
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to make request. Error code %lu.", result);
        return result;
    }
    return MODULE_STATUS_SUCCESS;
}

MessageHandler MessageBusClient::inSession(MessageHandler handler) const {
    if (m_sessionId == 0)
        return handler;
    return [sessionId = m_sessionId,
            handler = std::move(handler)](std::shared_ptr<Message> message) -> ModuleStatus {
        const MessageHeaderExtension* extension = message ? message->getHeader()->getExtension(2) : nullptr;
        if (extension != nullptr && extension->sessionId != 0 && extension->sessionId != sessionId)
            return MODULE_STATUS_SUCCESS;
        return handler(std::move(message));
    };
}

void MessageBusClient::shutdownGuarded() {
    try {
        unsubscribeAll();
        m_shim->unregisterReplyCallback();
    } catch (...) {
        // Nothing may leave the destructor.
    }
}

void MessageBusClient::unsubscribeAll() {
    std::lock_guard lock(m_subscriptionLock);
    for (const auto& [alias, entry] : m_aliases) {
        for (const NameSubscription& subscription : entry.names)
            m_shim->unsubscribe(subscription.id);
        for (const PatternSubscription& subscription : entry.patterns)
            m_shim->unsubscribe(subscription.id);
    }
    m_aliases.clear();
}

} // namespace Ostrel
