// Local dispatch of names from outside: a name longer than the bus carries is refused, with a log line,
// before any pattern sees it; names up to the limit still reach their handlers.
#include "messaging/message/MessageBusClient.h"

#include "BusFakes.h"
#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ostrel::Message;
using Ostrel::MessageBusClient;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using tova::test::LogCapture;

TEST(DispatchNameLimit, NamesLongerThanTheBusAllowsAreRefusedBeforeAnyMatch) {
    LogCapture::install().take();
    auto shim = std::make_shared<NiceMock<tova::test::MockMessageBusShim>>();
    ON_CALL(*shim, subscribe(_, _)).WillByDefault(Return(1u));
    ON_CALL(*shim, subscribeFilter(_, _)).WillByDefault(Return(2u));
    MessageBusClient client(shim, std::make_shared<tova::test::FakeSessionProcessAPI>(1));
    std::vector<std::size_t> reached;
    const auto handler = [&reached](std::shared_ptr<Message> message) {
        reached.push_back(message->getName().size());
        return MODULE_STATUS_SUCCESS;
    };
    // The module's own alert pattern, and an exact name.
    const std::wstring prefix = L"AlertManager.Viewer.TOVA.Show.";
    ASSERT_EQ(client.subscribeFilter(prefix + L"+", L"alerts", handler), MODULE_STATUS_SUCCESS);
    const std::wstring atLimit =
        prefix + std::wstring(MessageBusClient::kMaxMessageNameLength - prefix.size(), L'x');
    ASSERT_EQ(client.subscribe(atLimit, L"exact", handler), MODULE_STATUS_SUCCESS);
    LogCapture::install().take();

    EXPECT_EQ(client.dispatchDirectMessage(Message::create(atLimit, L"p", L"")), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(reached, (std::vector<std::size_t>{1024, 1024}));
    EXPECT_TRUE(LogCapture::install().take().empty());

    reached.clear();
    for (const std::size_t length : {std::size_t{1025}, std::size_t{1000000}}) {
        const std::wstring name = prefix + std::wstring(length - prefix.size(), L'x');
        EXPECT_EQ(client.dispatchDirectMessage(Message::create(name, L"p", L"")),
                  MODULE_STATUS_INVALID_PARAMETER);
        const auto lines = LogCapture::install().take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, ETWLogging::LOG_LEVEL_ERROR);
        EXPECT_EQ(lines[0].text,
                  L"Message name of " + std::to_wstring(length) +
                      L" characters is longer than the bus allows (1024). Message not dispatched.");
        EXPECT_EQ(lines[0].function, L"Ostrel::MessageBusClient::dispatchDirectMessage");
    }
    EXPECT_TRUE(reached.empty());
}

} // namespace
