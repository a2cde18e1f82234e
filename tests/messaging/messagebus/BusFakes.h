// Fakes of the bus client's collaborators.
#pragma once

#include "messaging/message/MessageBusShim.h"

#include "foundation/platform/ProcessAPI.h"

#include <gmock/gmock.h>

#include <optional>

namespace tova::test {

class MockMessageBusShim : public Ostrel::MessageBusShim {
public:
    MOCK_METHOD(ModuleStatus, publish, (const std::shared_ptr<Ostrel::Message>&, bool), (override));
    MOCK_METHOD(ModuleStatus, request,
                (const std::shared_ptr<Ostrel::Message>&, std::uint64_t, Ostrel::ReplyFunction*,
                 const std::uint64_t&, bool),
                (override));
    MOCK_METHOD(ModuleStatus, unregisterReplyCallback, (), (override));
    MOCK_METHOD(std::uint32_t, subscribe, (const std::wstring&, Ostrel::MessageHandler*), (override));
    MOCK_METHOD(std::uint32_t, subscribeFilter, (const std::wstring&, Ostrel::MessageHandler*), (override));
    MOCK_METHOD(ModuleStatus, unsubscribe, (std::uint32_t), (override));
};

// The process's session as the client asks for it: a session id, or a failure when none is given.
class FakeSessionProcessAPI : public Ostrel::ProcessAPI {
public:
    explicit FakeSessionProcessAPI(std::optional<DWORD> session, DWORD processId = 4321)
        : m_session(session), m_processId(processId) {}
    DWORD getCurrentProcessId() override { return m_processId; }
    BOOL processIdToSessionId(DWORD processId, DWORD* sessionId) override {
        if (!m_session || processId != m_processId)
            return FALSE;
        *sessionId = *m_session;
        return TRUE;
    }

private:
    std::optional<DWORD> m_session;
    DWORD m_processId;
};

} // namespace tova::test
