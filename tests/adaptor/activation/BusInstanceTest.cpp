// How the actor comes by its bus when it was given none, and the default client's factory.
#include "adaptor/ActivationMessages.h"
#include "adaptor/AlertActor.h"

#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"

#include "bus/LoopbackBus.h"
#include "foundation/Logging/LogLevels.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tova::test::LogCapture;
using tova::test::LoopbackBus;

bool loggedLine(unsigned level, const std::wstring& file, const std::wstring& function,
                const std::wstring& text) {
    for (const auto& line : LogCapture::install().records())
        if (line.level == level && line.file == file && line.function == function &&
            line.text.find(text) != std::wstring::npos)
            return true;
    return false;
}

class BusInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }
    LoopbackBus bus;
};

// The test machine has no host bus library.
TEST_F(BusInstanceTest, WithoutTheHostsBusLibraryThereIsNoClient) {
    EXPECT_EQ(Ostrel::MessageBusClient::getInstance(), nullptr);

    EXPECT_TRUE(loggedLine(ETWLogging::LOG_LEVEL_ERROR, L"MessageBusClient",
                           L"Ostrel::MessageBusClient::getInstance",
                           L"Failed to create message bus client. Caught ModuleException - what: "));
}

TEST_F(BusInstanceTest, AnActorWithoutABusPublishesNothing) {
    Dravik::AlertActor actor(nullptr);

    EXPECT_EQ(actor.performActions(L"{}", {}), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(actor.publishMessage(L"{\"messageName\":\"m\",\"userData\":\"u\",\"publisher\":\"p\"}"),
              MODULE_STATUS_UNSUCCESSFUL);

    EXPECT_TRUE(loggedLine(ETWLogging::LOG_LEVEL_ERROR, L"AlertActor", L"Dravik::AlertActor::performActions",
                           L"Failed to get message bus instance. Returning."));
    EXPECT_TRUE(loggedLine(ETWLogging::LOG_LEVEL_ERROR, L"AlertActor", L"Dravik::AlertActor::publishMessage",
                           L"Failed to get message bus instance. Returning."));
    EXPECT_TRUE(bus.calls().empty());
}

TEST_F(BusInstanceTest, TheBusIsMadeOnFirstNeedAndKept) {
    int made = 0;
    Dravik::AlertActor actor(nullptr, [&]() -> std::shared_ptr<Ostrel::MessageBus> {
        ++made;
        auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(bus.openHandle(0), LoopbackBus::functions());
        return std::make_shared<Ostrel::MessageBusClient>(shim, nullptr);
    });

    EXPECT_EQ(actor.performActions(L"{}", {}), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(actor.performActions(L"{\"a\":1}", {}), MODULE_STATUS_SUCCESS);

    EXPECT_EQ(made, 1);
    auto calls = bus.calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls)
        EXPECT_EQ(call.handle, calls.front().handle);
}

TEST_F(BusInstanceTest, AFactoryThatGivesNoBusIsAskedAgainNextTime) {
    int asked = 0;
    Dravik::AlertActor actor(nullptr, [&]() -> std::shared_ptr<Ostrel::MessageBus> {
        ++asked;
        return nullptr;
    });

    EXPECT_EQ(actor.performActions(L"{}", {}), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(actor.performActions(L"{}", {}), MODULE_STATUS_UNSUCCESSFUL);

    EXPECT_EQ(asked, 2);
}

} // namespace
