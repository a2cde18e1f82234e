// The base module: what baseInitialize keeps and refuses, the bus operations forwarded to the held bus,
// the direct delivery of host messages to the local subscribers, and the host's module-manager callback.
#include "module/Base/BaseModule.h"

#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"

#include "bus/LoopbackBus.h"
#include "bus/MockMessageBus.h"
#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::_;
using ::testing::ByMove;
using ::testing::Return;
using tova::test::LogCapture;
using tova::test::LoopbackBus;
using tova::test::MockMessageBus;

std::shared_ptr<Ostrel::internal::ModuleManagerShim> someManager() {
    return std::make_shared<Ostrel::internal::ModuleManagerShim>(nullptr, nullptr);
}

bool baseLogged(unsigned level, const std::wstring& text) {
    for (const auto& line : LogCapture::install().records())
        if (line.level == level && line.file == L"BaseModule" && line.text == text)
            return true;
    return false;
}

class BaseModuleTest : public ::testing::Test {
protected:
    void SetUp() override { capture.take(); }

    LogCapture& capture = LogCapture::install();
    std::shared_ptr<Tembra::IOCContainer> container = std::make_shared<Tembra::IOCContainer>();
    Ostrel::BaseModule module{container};
};

TEST_F(BaseModuleTest, BeforeInitialisationItHasNoNameAndNoBusClient) {
    EXPECT_EQ(module.getModuleName(), L"");
    EXPECT_EQ(module.directMessage(Ostrel::Message::create(L"any", L"", L"")), MODULE_STATUS_INVALID_STATE);
    EXPECT_TRUE(baseLogged(ETWLogging::LOG_LEVEL_ERROR,
                           L"Failed to process direct message. Invalid message bus "
                           L"client."));
    // The base's own lifecycle does nothing.
    EXPECT_EQ(module.initialize(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.start(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.stop(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.uninitialize(), MODULE_STATUS_SUCCESS);
}

TEST_F(BaseModuleTest, AModuleMadeWithoutAContainerMakesItsOwn) {
    Ostrel::BaseModule own(nullptr);
    ASSERT_NE(own.getContainer(), nullptr);
    auto bus = std::make_shared<MockMessageBus>();
    ASSERT_EQ(own.baseInitialize(L"m", L"", {}, someManager(), bus), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(own.getContainer()->resolve<Ostrel::MessageBus>(), bus);
}

TEST_F(BaseModuleTest, InitialisationKeepsWhatTheHostGaveAndRegistersTheBus) {
    auto bus = std::make_shared<MockMessageBus>();
    auto manager = someManager();
    Ostrel::ModuleProperties properties{{L"k", L"v"}};

    ASSERT_EQ(module.baseInitialize(L"TovaModule", L"second", properties, manager, bus),
              MODULE_STATUS_SUCCESS);

    EXPECT_EQ(module.getModuleName(), L"TovaModule");
    EXPECT_EQ(module.getSecondText(), L"second");
    EXPECT_EQ(module.getProperties(), properties);
    EXPECT_EQ(module.getModuleManager(), manager);
    EXPECT_TRUE(container->isRegistered<Ostrel::MessageBus>(L"Unnamed registration"));
    EXPECT_EQ(container->resolve<Ostrel::MessageBus>(L"Unnamed registration"), bus);
}

TEST_F(BaseModuleTest, ASecondInitialisationReplacesEverythingAndTheRegistration) {
    auto first = std::make_shared<MockMessageBus>();
    auto second = std::make_shared<MockMessageBus>();
    ASSERT_EQ(module.baseInitialize(L"one", L"a", {{L"k", L"1"}}, someManager(), first),
              MODULE_STATUS_SUCCESS);
    ASSERT_EQ(module.baseInitialize(L"two", L"b", {}, someManager(), second), MODULE_STATUS_SUCCESS);

    EXPECT_EQ(module.getModuleName(), L"two");
    EXPECT_EQ(module.getSecondText(), L"b");
    EXPECT_TRUE(module.getProperties().empty());
    EXPECT_EQ(container->resolve<Ostrel::MessageBus>(), second);
    EXPECT_EQ(first.use_count(), 1); // nothing holds the first bus any more

    EXPECT_CALL(*second, publish(_)).WillOnce(Return(MODULE_STATUS_SUCCESS));
    EXPECT_CALL(*first, publish(_)).Times(0);
    EXPECT_EQ(module.publish(Ostrel::Message::create(L"m", L"", L"")), MODULE_STATUS_SUCCESS);
}

TEST_F(BaseModuleTest, WithoutAManagerTheTextsAreKeptAndNothingIsRegistered) {
    auto bus = std::make_shared<MockMessageBus>();
    EXPECT_EQ(module.baseInitialize(L"name", L"second", {{L"k", L"v"}}, nullptr, bus),
              MODULE_STATUS_INVALID_PARAMETER);

    EXPECT_TRUE(
        baseLogged(ETWLogging::LOG_LEVEL_ERROR, L"Invalid module manager object passed to base initialize."));
    EXPECT_EQ(module.getModuleName(), L"name");
    EXPECT_EQ(module.getProperties().size(), 1u);
    EXPECT_EQ(module.getModuleManager(), nullptr);
    EXPECT_FALSE(container->isRegistered<Ostrel::MessageBus>());
}

TEST_F(BaseModuleTest, WithoutABusTheManagerStaysAndNothingIsRegistered) {
    auto manager = someManager();
    EXPECT_EQ(module.baseInitialize(L"name", L"", {}, manager, nullptr), MODULE_STATUS_INVALID_PARAMETER);

    EXPECT_TRUE(
        baseLogged(ETWLogging::LOG_LEVEL_ERROR, L"Invalid message bus object passed to base initialize."));
    EXPECT_EQ(module.getModuleManager(), manager);
    EXPECT_FALSE(container->isRegistered<Ostrel::MessageBus>());
    EXPECT_EQ(module.directMessage(Ostrel::Message::create(L"any", L"", L"")), MODULE_STATUS_INVALID_STATE);
}

TEST_F(BaseModuleTest, EveryBusOperationGoesToTheHeldBusUnchanged) {
    auto bus = std::make_shared<::testing::StrictMock<MockMessageBus>>();
    ASSERT_EQ(module.baseInitialize(L"m", L"", {}, someManager(), bus), MODULE_STATUS_SUCCESS);
    auto message = Ostrel::Message::create(L"name", L"", L"data");
    std::shared_ptr<Ostrel::Reply> reply;
    const std::uint64_t timeout = 1234;
    int handled = 0;
    Ostrel::MessageHandler handler = [&](std::shared_ptr<Ostrel::Message>) {
        ++handled;
        return MODULE_STATUS_SUCCESS;
    };
    auto runHandler = [](const auto&, Ostrel::MessageHandler given) { return given(nullptr); };
    auto runAliasedHandler = [](const auto&, const auto&, Ostrel::MessageHandler given) {
        return given(nullptr);
    };

    // Each operation answers with its own status, so a mix-up shows.
    EXPECT_CALL(*bus, publish(message)).WillOnce(Return(0x80000001));
    EXPECT_CALL(*bus, publishEx(message)).WillOnce(Return(0x80000002));
    EXPECT_CALL(*bus, requestAsync(message, _, timeout)).WillOnce(Return(0x80000003));
    EXPECT_CALL(*bus, request(message, _, timeout)).WillOnce(Return(0x80000004));
    EXPECT_CALL(*bus, requestAsyncEx(message, _, timeout)).WillOnce(Return(0x80000005));
    EXPECT_CALL(*bus, requestEx(message, _, timeout)).WillOnce(Return(0x80000006));
    EXPECT_CALL(*bus, subscribe(std::wstring(L"n"), std::wstring(L"a"), _)).WillOnce(runAliasedHandler);
    EXPECT_CALL(*bus, subscribeNoAlias(std::wstring(L"n"), _)).WillOnce(runHandler);
    EXPECT_CALL(*bus, subscribeInSession(std::wstring(L"n"), std::wstring(L"a"), _))
        .WillOnce(runAliasedHandler);
    EXPECT_CALL(*bus, subscribeInSessionNoAlias(std::wstring(L"n"), _)).WillOnce(runHandler);
    EXPECT_CALL(*bus, subscribeFilter(std::wstring(L"p.+"), std::wstring(L"a"), _))
        .WillOnce(runAliasedHandler);
    EXPECT_CALL(*bus, subscribeFilterNoAlias(std::wstring(L"p.+"), _)).WillOnce(runHandler);
    EXPECT_CALL(*bus, subscribeFilterInSession(std::wstring(L"p.+"), std::wstring(L"a"), _))
        .WillOnce(runAliasedHandler);
    EXPECT_CALL(*bus, subscribeFilterInSessionNoAlias(std::wstring(L"p.+"), _)).WillOnce(runHandler);
    EXPECT_CALL(*bus, unsubscribe(std::wstring(L"a"))).WillOnce(Return(0x80000007));

    EXPECT_EQ(module.publish(message), 0x80000001u);
    EXPECT_EQ(module.publishEx(message), 0x80000002u);
    EXPECT_EQ(module.requestAsync(message, nullptr, timeout), 0x80000003u);
    EXPECT_EQ(module.request(message, reply, timeout), 0x80000004u);
    EXPECT_EQ(module.requestAsyncEx(message, nullptr, timeout), 0x80000005u);
    EXPECT_EQ(module.requestEx(message, reply, timeout), 0x80000006u);
    EXPECT_EQ(module.subscribe(L"n", L"a", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.subscribeNoAlias(L"n", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.subscribeInSession(L"n", L"a", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.subscribeInSessionNoAlias(L"n", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.subscribeFilter(L"p.+", L"a", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.subscribeFilterNoAlias(L"p.+", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.subscribeFilterInSession(L"p.+", L"a", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.subscribeFilterInSessionNoAlias(L"p.+", handler), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.unsubscribe(L"a"), 0x80000007u);
    EXPECT_EQ(handled, 8); // every handler reached the bus
}

// Direct messages through a real bus client on the loopback bus.
class DirectMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        ASSERT_EQ(module.baseInitialize(L"TovaModule", L"", {}, someManager(), client),
                  MODULE_STATUS_SUCCESS);
    }

    Ostrel::MessageHandler recordingAs(const std::wstring& who, ModuleStatus result = MODULE_STATUS_SUCCESS) {
        return [this, who, result](std::shared_ptr<Ostrel::Message> message) {
            seen.push_back(who + L":" + message->getName() + L":" + message->getData());
            return result;
        };
    }

    LogCapture& capture = LogCapture::install();
    LoopbackBus bus;
    std::shared_ptr<Ostrel::MessageBusClient> client = std::make_shared<Ostrel::MessageBusClient>(
        std::make_shared<Ostrel::MessageBusShimImpl>(bus.openHandle(0), LoopbackBus::functions()), nullptr);
    // Goes before the bus: it holds the client.
    Ostrel::BaseModule module{nullptr};
    std::vector<std::wstring> seen;
};

TEST_F(DirectMessageTest, ReachesTheSubscribersByNameAndByWholeNamePatternOnThisThread) {
    ASSERT_EQ(module.subscribe(L"tova.activated", L"exact", recordingAs(L"exact")), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(module.subscribeFilterNoAlias(L"AlertManager.Viewer.TOVA.Show.+", recordingAs(L"pattern")),
              MODULE_STATUS_SUCCESS);
    ASSERT_EQ(module.subscribeFilterNoAlias(L"tova", recordingAs(L"partial")), MODULE_STATUS_SUCCESS);

    EXPECT_EQ(module.directMessage(Ostrel::Message::create(L"tova.activated", L"host", L"{}")),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(
        module.directMessage(Ostrel::Message::create(L"AlertManager.Viewer.TOVA.Show.1", L"host", L"a")),
        MODULE_STATUS_SUCCESS);
    // The pattern needs at least one more character, and a pattern must match the whole name.
    EXPECT_EQ(module.directMessage(Ostrel::Message::create(L"AlertManager.Viewer.TOVA.Show", L"host", L"b")),
              MODULE_STATUS_SUCCESS);

    EXPECT_EQ(seen, (std::vector<std::wstring>{L"exact:tova.activated:{}",
                                               L"pattern:AlertManager.Viewer.TOVA.Show.1:a"}));
    EXPECT_TRUE(bus.calls().empty()); // nothing went over the host's bus
}

TEST_F(DirectMessageTest, AHandlerFailureDoesNotFailTheDelivery) {
    // The bus client's local dispatch ignores what the handlers return.
    ASSERT_EQ(module.subscribe(L"n", L"n", recordingAs(L"h", MODULE_STATUS_DATA_ERROR)),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module.directMessage(Ostrel::Message::create(L"n", L"", L"")), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DirectMessageTest, AHandlersExceptionLeavesTheCall) {
    ASSERT_EQ(module.subscribe(L"n", L"n",
                               [](std::shared_ptr<Ostrel::Message>) -> ModuleStatus {
                                   throw std::runtime_error("handler failed");
                               }),
              MODULE_STATUS_SUCCESS);
    EXPECT_THROW(module.directMessage(Ostrel::Message::create(L"n", L"", L"")), std::runtime_error);
}

TEST_F(DirectMessageTest, ABusThatIsNoBusClientCannotDeliver) {
    Ostrel::BaseModule other(nullptr);
    ASSERT_EQ(other.baseInitialize(L"m", L"", {}, someManager(), std::make_shared<MockMessageBus>()),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(other.directMessage(Ostrel::Message::create(L"n", L"", L"")), MODULE_STATUS_INVALID_STATE);
}

// The host's module-manager callback: the context and the first and third arguments go through, the
// second does not.
struct CallbackRecord {
    void* context = nullptr;
    std::uint32_t request = 0;
    void* input = reinterpret_cast<void*>(1);
    void* output = nullptr;
};
CallbackRecord lastCallback;

ModuleStatus hostCallback(void* context, std::uint32_t request, void* input, void* output) {
    lastCallback = {context, request, input, output};
    return 0x8000000C;
}

TEST(ModuleManagerShim, CallsTheHostWithoutTheSecondArgument) {
    int context = 0;
    int input = 0;
    int output = 0;
    Ostrel::internal::ModuleManagerShim shim(&context, &hostCallback);

    EXPECT_EQ(shim.call(42, &input, &output), 0x8000000Cu);
    EXPECT_EQ(lastCallback.context, &context);
    EXPECT_EQ(lastCallback.request, 42u);
    EXPECT_EQ(lastCallback.input, nullptr);
    EXPECT_EQ(lastCallback.output, &output);
}

TEST(ModuleManagerShim, IsMadeWithoutContextAndCallback) {
    Ostrel::internal::ModuleManagerShim shim(nullptr, nullptr);
    EXPECT_EQ(shim.context(), nullptr);
    EXPECT_EQ(shim.callback(), nullptr);
    EXPECT_EQ(shim.call(1, nullptr, nullptr), MODULE_STATUS_INVALID_STATE);
}

} // namespace
