// The notification operations: what they subscribe to, and what reaches the caller's callbacks.
#include "SettingsFakes.h"

#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"

#include "bus/LoopbackBus.h"
#include "foundation/Logging/LogLevels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Ostrel::Message;
using Ostrel::SettingsManagerClient;
using ::testing::_;
using ::testing::Return;
using tova::test::LogCapture;
using tova::test::LoopbackBus;
using tova::test::MockMessageBus;

TEST(SettingsNotifications, EachFormSubscribesToItsMessageOrPattern) {
    LogCapture::install();
    auto bus = std::make_shared<::testing::StrictMock<MockMessageBus>>();
    SettingsManagerClient client(bus);
    auto noop = [](const std::wstring&) {};

    EXPECT_CALL(*bus, subscribeNoAlias(std::wstring(L"SETTINGS_MANAGER_PROPERTY_SET"), _))
        .Times(2)
        .WillRepeatedly(Return(MODULE_STATUS_SUCCESS));
    EXPECT_CALL(*bus, subscribeNoAlias(std::wstring(L"SETTINGS_MANAGER_PROPERTY_REMOVED"), _))
        .WillOnce(Return(MODULE_STATUS_SUCCESS))
        .WillOnce(Return(MODULE_STATUS_UNSUCCESSFUL));
    EXPECT_CALL(*bus, subscribeFilterNoAlias(std::wstring(L"^SettingsManager.Notify.Set.TOVA/.*"), _))
        .WillOnce(Return(MODULE_STATUS_SUCCESS));
    EXPECT_CALL(*bus, subscribeFilterNoAlias(std::wstring(L"^SettingsManager.Notify.Delete.session.*"), _))
        .WillOnce(Return(MODULE_STATUS_INVALID_PARAMETER));
    EXPECT_CALL(*bus, unsubscribe(std::wstring(L"^SettingsManager.Notify.Set.TOVA/.*")))
        .WillOnce(Return(MODULE_STATUS_SUCCESS));
    EXPECT_CALL(*bus, unsubscribe(std::wstring(L"^SettingsManager.Notify.Delete.(..*")))
        .WillOnce(Return(MODULE_STATUS_UNSUCCESSFUL));

    EXPECT_TRUE(client.subscribePropertySet(noop, L"AppUserModelId"));
    EXPECT_TRUE(client.subscribeAnyPropertySet(noop));
    EXPECT_TRUE(client.subscribePropertyRemoved(noop, L"AppUserModelId"));
    EXPECT_FALSE(client.subscribeAnyPropertyRemoved(noop));
    EXPECT_TRUE(
        client.subscribePropertiesSetByPrefix([](const std::wstring&, const std::wstring&) {}, L"TOVA/"));
    EXPECT_FALSE(client.subscribePropertiesRemovedByPrefix(noop, L"session"));
    EXPECT_TRUE(client.unsubscribePropertiesSetByPrefix(L"TOVA/"));
    EXPECT_FALSE(client.unsubscribePropertiesRemovedByPrefix(L"(."));

    // An empty prefix does nothing and succeeds.
    EXPECT_TRUE(client.subscribePropertiesSetByPrefix([](const std::wstring&, const std::wstring&) {}, L""));
    EXPECT_TRUE(client.subscribePropertiesRemovedByPrefix(noop, L""));
    EXPECT_TRUE(client.unsubscribePropertiesSetByPrefix(L""));
    EXPECT_TRUE(client.unsubscribePropertiesRemovedByPrefix(L""));
}

// The client over the system's bus client on the in-process loopback bus, and a publisher beside it.
class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }

    std::shared_ptr<Ostrel::MessageBusClient> makeBusClient() {
        auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(bus.openHandle(0), LoopbackBus::functions());
        return std::make_shared<Ostrel::MessageBusClient>(shim, nullptr);
    }

    // Publishes a notification and gives the status its deliveries returned (the last one).
    void notify(const std::wstring& name, const std::wstring& data) {
        ASSERT_EQ(publisher->publish(Message::create(name, L"SettingsManager", data)), MODULE_STATUS_SUCCESS);
    }
    std::vector<ModuleStatus> deliveryStatuses() {
        std::vector<ModuleStatus> statuses;
        for (const auto& delivery : bus.deliveries())
            statuses.push_back(delivery.status);
        return statuses;
    }
    Ostrel::PropertyNameCallback into(std::vector<std::wstring>& seen) {
        return [&seen](const std::wstring& name) { seen.push_back(name); };
    }

    // Installed before any member logs.
    LogCapture& capture = LogCapture::install();
    LoopbackBus bus;
    std::shared_ptr<Ostrel::MessageBusClient> publisher = makeBusClient();
    SettingsManagerClient client{makeBusClient()};
};

TEST_F(NotificationTest, AnExactNameSubscriptionSeesOnlyItsOwnName) {
    std::vector<std::wstring> appIds, productIds, any;
    ASSERT_TRUE(client.subscribePropertySet(into(appIds), L"AppUserModelId"));
    ASSERT_TRUE(client.subscribePropertySet(into(productIds), L"productid"));
    ASSERT_TRUE(client.subscribeAnyPropertySet(into(any)));

    notify(L"SETTINGS_MANAGER_PROPERTY_SET", LR"({"name":"AppUserModelId","value":"ignored"})");
    notify(L"SETTINGS_MANAGER_PROPERTY_SET", LR"({"name":"appusermodelid"})");
    notify(L"SETTINGS_MANAGER_PROPERTY_SET", LR"({"name":"productid"})");
    notify(L"SETTINGS_MANAGER_PROPERTY_REMOVED", LR"({"name":"productid"})");

    EXPECT_EQ(appIds, std::vector<std::wstring>{L"AppUserModelId"});
    EXPECT_EQ(productIds, std::vector<std::wstring>{L"productid"});
    EXPECT_EQ(any, (std::vector<std::wstring>{L"AppUserModelId", L"appusermodelid", L"productid"}));
    // A refused name is still a delivery handled well.
    for (ModuleStatus status : deliveryStatuses())
        EXPECT_EQ(status, MODULE_STATUS_SUCCESS);
}

TEST_F(NotificationTest, RemovalSubscriptionsSeeRemovals) {
    std::vector<std::wstring> one, any;
    ASSERT_TRUE(client.subscribePropertyRemoved(into(one), L"session.1"));
    ASSERT_TRUE(client.subscribeAnyPropertyRemoved(into(any)));
    notify(L"SETTINGS_MANAGER_PROPERTY_REMOVED", LR"({"name":"session.1"})");
    notify(L"SETTINGS_MANAGER_PROPERTY_REMOVED", LR"({"name":"session.2"})");
    notify(L"SETTINGS_MANAGER_PROPERTY_SET", LR"({"name":"session.3"})");
    EXPECT_EQ(one, std::vector<std::wstring>{L"session.1"});
    EXPECT_EQ(any, (std::vector<std::wstring>{L"session.1", L"session.2"}));
}

TEST_F(NotificationTest, APrefixSubscriptionMatchesAsAnExpression) {
    std::vector<std::pair<std::wstring, std::wstring>> set;
    std::vector<std::wstring> deleted;
    ASSERT_TRUE(client.subscribePropertiesSetByPrefix(
        [&set](const std::wstring& name, const std::wstring& value) { set.emplace_back(name, value); },
        L"a.b"));
    ASSERT_TRUE(client.subscribePropertiesRemovedByPrefix(into(deleted), L"TOVA/"));

    notify(L"SettingsManager.Notify.Set.a.b.c", LR"({"name":"a.b.c","value":"1"})");
    // The prefix's full stop matches any character, and so do the fixed part's.
    notify(L"SettingsManager.Notify.Set.aXb", LR"({"name":"aXb","value":"2"})");
    notify(L"SettingsManagerXNotifyXSetXa.b", LR"({"name":"odd","value":"3"})");
    notify(L"SettingsManager.Notify.Set.ab", LR"({"name":"ab","value":"4"})");
    // The callback gets the name of the data, not of the message.
    notify(L"SettingsManager.Notify.Delete.TOVA/1/Hit.Label.3", LR"({"name":"from the data"})");
    notify(L"SettingsManager.Notify.Delete.tova/1", LR"({"name":"tova/1"})");

    EXPECT_EQ(set, (std::vector<std::pair<std::wstring, std::wstring>>{
                       {L"a.b.c", L"1"}, {L"aXb", L"2"}, {L"odd", L"3"}}));
    EXPECT_EQ(deleted, std::vector<std::wstring>{L"from the data"});

    // Unsubscribing ends the prefix's subscription; a prefix never subscribed is fine too.
    EXPECT_TRUE(client.unsubscribePropertiesSetByPrefix(L"a.b"));
    EXPECT_TRUE(client.unsubscribePropertiesRemovedByPrefix(L"never"));
    notify(L"SettingsManager.Notify.Set.a.b.c", LR"({"name":"a.b.c","value":"5"})");
    EXPECT_EQ(set.size(), 3u);
}

TEST_F(NotificationTest, APrefixThatIsNoValidExpressionIsRefused) {
    EXPECT_FALSE(client.subscribePropertiesRemovedByPrefix([](const std::wstring&) {}, L"(unbalanced"));
    EXPECT_TRUE(LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"subscribeFilter failed. Regex error with regex "
                                     L"\"^SettingsManager.Notify.Delete.(unbalanced.*\""));
}

TEST_F(NotificationTest, ASetNotificationWithoutValueIsADataError) {
    bool called = false;
    ASSERT_TRUE(client.subscribePropertiesSetByPrefix(
        [&called](const std::wstring&, const std::wstring&) { called = true; }, L"TOVA/"));
    notify(L"SettingsManager.Notify.Set.TOVA/1", LR"({"name":"TOVA/1"})");
    EXPECT_FALSE(called);
    EXPECT_EQ(deliveryStatuses(), std::vector<ModuleStatus>{MODULE_STATUS_DATA_ERROR});
    EXPECT_TRUE(LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_WARNING,
                                     L"Failed to read setting value."));
}

// The deliveries themselves, called directly.
struct DeliveryCase {
    const char* label;
    std::wstring data;
    ModuleStatus status;
    std::wstring logged;
};

TEST(SettingsNotificationDelivery, BadDataIsADataErrorAndReachesNoCallback) {
    LogCapture::install().take();
    const std::vector<DeliveryCase> cases = {
        {"not JSON", L"name", MODULE_STATUS_DATA_ERROR, L"Failed to parse setting property data."},
        {"no name", LR"({"value":"v"})", MODULE_STATUS_DATA_ERROR, L"Failed to read setting property name."},
        {"name not a string", LR"({"name":true,"value":"v"})", MODULE_STATUS_DATA_ERROR,
         L"Failed to read setting property name."},
        {"good", LR"({"name":"n","value":"v","other":1})", MODULE_STATUS_SUCCESS, L""},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto message = Message::create(L"SETTINGS_MANAGER_PROPERTY_SET", L"SettingsManager", c.data);
        int calls = 0;
        auto nameCallback = [&calls](const std::wstring& name) {
            EXPECT_EQ(name, L"n");
            ++calls;
        };
        auto valueCallback = [&calls](const std::wstring& name, const std::wstring& value) {
            EXPECT_EQ(name, L"n");
            EXPECT_EQ(value, L"v");
            ++calls;
        };
        EXPECT_EQ(SettingsManagerClient::onPropertyNotify(message, nameCallback,
                                                          [](const std::wstring&) { return true; }),
                  c.status);
        EXPECT_EQ(SettingsManagerClient::onPropertyNotifyDelete(message, nameCallback), c.status);
        EXPECT_EQ(SettingsManagerClient::onPropertyNotifySet(message, valueCallback), c.status);
        EXPECT_EQ(calls, c.status == MODULE_STATUS_SUCCESS ? 3 : 0);
        auto lines = LogCapture::install().take();
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 3u);
            for (const auto& line : lines) {
                EXPECT_EQ(line.text, c.logged);
                EXPECT_EQ(line.level, ETWLogging::LOG_LEVEL_WARNING);
            }
        }
    }
}

TEST(SettingsNotificationDelivery, AnEmptyCallbackSucceedsWithoutReadingTheMessage) {
    LogCapture::install().take();
    auto message = Message::create(L"SETTINGS_MANAGER_PROPERTY_SET", L"SettingsManager", L"not JSON");
    EXPECT_EQ(SettingsManagerClient::onPropertyNotify(message, nullptr, nullptr), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(SettingsManagerClient::onPropertyNotifySet(message, nullptr), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(SettingsManagerClient::onPropertyNotifyDelete(message, nullptr), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(LogCapture::install().take().empty());
}

} // namespace
