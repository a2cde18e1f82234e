// A gMock of the bus interface: every operation of Ostrel::MessageBus is a mock method.
#pragma once

#include "messaging/message/Message.h"
#include "messaging/message/MessageBus.h"
#include "messaging/message/Reply.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tova::test {

class MockMessageBus : public Ostrel::MessageBus {
public:
    MOCK_METHOD(ModuleStatus, publish, (const std::shared_ptr<Ostrel::Message>& message), (override));
    MOCK_METHOD(ModuleStatus, publishEx, (const std::shared_ptr<Ostrel::Message>& message), (override));
    MOCK_METHOD(ModuleStatus, requestAsync,
                (const std::shared_ptr<Ostrel::Message>& message, Ostrel::ReplyHandler completion,
                 const std::uint64_t& timeoutMs),
                (override));
    MOCK_METHOD(ModuleStatus, request,
                (const std::shared_ptr<Ostrel::Message>& message, std::shared_ptr<Ostrel::Reply>& reply,
                 const std::uint64_t& timeoutMs),
                (override));
    MOCK_METHOD(ModuleStatus, requestAsyncEx,
                (const std::shared_ptr<Ostrel::Message>& message, Ostrel::ReplyHandler completion,
                 const std::uint64_t& timeoutMs),
                (override));
    MOCK_METHOD(ModuleStatus, requestEx,
                (const std::shared_ptr<Ostrel::Message>& message, std::shared_ptr<Ostrel::Reply>& reply,
                 const std::uint64_t& timeoutMs),
                (override));
    MOCK_METHOD(ModuleStatus, subscribe,
                (const std::wstring& name, const std::wstring& alias, Ostrel::MessageHandler handler),
                (override));
    MOCK_METHOD(ModuleStatus, subscribeNoAlias, (const std::wstring& name, Ostrel::MessageHandler handler),
                (override));
    MOCK_METHOD(ModuleStatus, subscribeInSession,
                (const std::wstring& name, const std::wstring& alias, Ostrel::MessageHandler handler),
                (override));
    MOCK_METHOD(ModuleStatus, subscribeInSessionNoAlias,
                (const std::wstring& name, Ostrel::MessageHandler handler), (override));
    MOCK_METHOD(ModuleStatus, subscribeFilter,
                (const std::wstring& pattern, const std::wstring& alias, Ostrel::MessageHandler handler),
                (override));
    MOCK_METHOD(ModuleStatus, subscribeFilterNoAlias,
                (const std::wstring& pattern, Ostrel::MessageHandler handler), (override));
    MOCK_METHOD(ModuleStatus, subscribeFilterInSession,
                (const std::wstring& pattern, const std::wstring& alias, Ostrel::MessageHandler handler),
                (override));
    MOCK_METHOD(ModuleStatus, subscribeFilterInSessionNoAlias,
                (const std::wstring& pattern, Ostrel::MessageHandler handler), (override));
    MOCK_METHOD(ModuleStatus, unsubscribe, (const std::wstring& alias), (override));
};

} // namespace tova::test
