// Fakes for the settings client's tests: a mock bus, a reply with a fixed outcome, and a fixture that
// answers every request with a scripted reply and records what was sent.
#pragma once

#include "messaging/message/Message.h"
#include "messaging/message/MessageBus.h"
#include "messaging/message/Reply.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "bus/MockMessageBus.h"
#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tova::test {

// A reply whose outcome is already decided; a pending one stays pending.
class FixedReply : public Ostrel::Reply {
public:
    FixedReply(Ostrel::ReplyStatus status, std::shared_ptr<Ostrel::Message> message)
        : m_status(status), m_message(std::move(message)) {}
    Ostrel::ReplyStatus getStatus() const override {
        return m_waited ? m_status : Ostrel::REPLY_STATUS_PENDING;
    }
    std::shared_ptr<Ostrel::Message> getMessage() const override {
        return m_waited && m_status == Ostrel::REPLY_STATUS_SUCCESS ? m_message : nullptr;
    }
    Ostrel::ReplyStatus wait() override {
        m_waited = true;
        return m_status;
    }
    Ostrel::ReplyStatus waitFor(std::uint64_t) override { return wait(); }

private:
    Ostrel::ReplyStatus m_status;
    std::shared_ptr<Ostrel::Message> m_message;
    bool m_waited = false;
};

// One request as the bus received it.
struct SentRequest {
    std::wstring name;
    std::wstring publisher;
    std::wstring data;
    std::uint64_t timeoutMs = 0;
};

class SettingsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install().take();
        replyWith(Ostrel::REPLY_STATUS_SUCCESS, L"{}");
    }

    // Every request is answered with this outcome (a successful one carries the data).
    void replyWith(Ostrel::ReplyStatus status, const std::wstring& data) {
        ON_CALL(*bus, request)
            .WillByDefault([this, status, data](const std::shared_ptr<Ostrel::Message>& message,
                                                std::shared_ptr<Ostrel::Reply>& reply,
                                                const std::uint64_t& timeout) {
                record(message, timeout);
                reply =
                    std::make_shared<FixedReply>(status, Ostrel::Message::create(L"reply", L"Service", data));
                return MODULE_STATUS_SUCCESS;
            });
    }
    void replyWith(const std::wstring& data) { replyWith(Ostrel::REPLY_STATUS_SUCCESS, data); }

    // Every request is refused by the bus.
    void refuseWith(ModuleStatus status) {
        ON_CALL(*bus, request)
            .WillByDefault([this, status](const std::shared_ptr<Ostrel::Message>& message,
                                          std::shared_ptr<Ostrel::Reply>&, const std::uint64_t& timeout) {
                record(message, timeout);
                return status;
            });
    }

    void record(const std::shared_ptr<Ostrel::Message>& message, std::uint64_t timeout) {
        ASSERT_TRUE(message);
        sent.push_back({message->getName(), message->getPublisher(), message->getData(), timeout});
    }

    // The texts of the lines logged since the last call.
    static std::vector<std::wstring> loggedTexts() {
        std::vector<std::wstring> texts;
        for (const LogRecord& line : LogCapture::install().take())
            texts.push_back(line.text);
        return texts;
    }

    std::shared_ptr<::testing::NiceMock<MockMessageBus>> bus =
        std::make_shared<::testing::NiceMock<MockMessageBus>>();
    Ostrel::SettingsManagerClient client{bus};
    std::vector<SentRequest> sent;
};

} // namespace tova::test
