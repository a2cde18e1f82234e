// The settings manager on the in-process loopback bus, reached through the system's settings client.
#include "settingsmgr/settings_service.h"

#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "bus/LoopbackBus.h"
#include "foundation/Logging/LogLevels.h"
#include "logging/LogCapture.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ostrel::PropertyStatusMap;
using Ostrel::PropertyValueMap;
using settingsmgr::PropertyStore;
using settingsmgr::SettingsService;
using tova::test::LogCapture;
using tova::test::LoopbackBus;

constexpr std::uint64_t timeout = 5000;

class SettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }

    std::shared_ptr<Ostrel::MessageBusClient> makeBusClient() {
        auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(bus.openHandle(0), LoopbackBus::functions());
        return std::make_shared<Ostrel::MessageBusClient>(shim, nullptr);
    }

    // Installed before any member logs.
    LogCapture& capture = LogCapture::install();
    LoopbackBus bus;
    std::shared_ptr<PropertyStore> store = std::make_shared<PropertyStore>(
        tova::test::testMachineRoot() /
        ("service-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db"));
    // The loopback table has the layout of the bus client's table.
    const ombrel::HostBusFunctions& serviceTable =
        *static_cast<const ombrel::HostBusFunctions*>(static_cast<const void*>(LoopbackBus::functions()));
    void* serviceHandle = bus.openHandle(0);
    std::unique_ptr<SettingsService> service =
        std::make_unique<SettingsService>(serviceTable, serviceHandle, store);
    Ostrel::SettingsManagerClient client{makeBusClient()};
};

TEST_F(SettingsServiceTest, TheClientSetsGetsAndRemovesProperties) {
    EXPECT_TRUE(client.setProperty(L"AppUserModelId", L"Pyx.App", timeout));
    EXPECT_TRUE(client.setPropertyBool(L"TOVA/7/Hit.Label.3", true, timeout));
    EXPECT_TRUE(client.setVolatilePropertyDouble(L"ratio", 0.25, timeout));

    std::wstring text;
    EXPECT_TRUE(client.getProperty(L"AppUserModelId", text, timeout));
    EXPECT_EQ(text, L"Pyx.App");
    bool flag = false;
    EXPECT_TRUE(client.getPropertyBool(L"TOVA/7/Hit.Label.3", flag, timeout));
    EXPECT_TRUE(flag);
    double ratio = 0;
    EXPECT_TRUE(client.getPropertyDouble(L"ratio", ratio, timeout));
    EXPECT_EQ(ratio, 0.25);

    EXPECT_TRUE(client.removeProperty(L"AppUserModelId", timeout));
    EXPECT_FALSE(client.getProperty(L"AppUserModelId", text, timeout));
    // A missing property cannot be removed.
    EXPECT_FALSE(client.removeProperty(L"AppUserModelId", timeout));
    EXPECT_TRUE(LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_WARNING,
                                     L"Settings Manager failed to remove property."));
}

TEST_F(SettingsServiceTest, ListsAndPrefixesRoundTrip) {
    PropertyStatusMap set = client.setProperties({{L"session.1", L"{}"}, {L"session.2", L"[]"}}, timeout);
    EXPECT_EQ(set, (PropertyStatusMap{{L"session.1", true}, {L"session.2", true}}));
    EXPECT_EQ(client.setVolatileProperties({{L"TOVA/1/Hit.Label.4", L"0"}}, timeout),
              (PropertyStatusMap{{L"TOVA/1/Hit.Label.4", true}}));

    PropertyValueMap values;
    EXPECT_EQ(client.getProperties({L"session.1", L"missing"}, values, timeout),
              (PropertyStatusMap{{L"session.1", true}, {L"missing", false}}));
    EXPECT_EQ(values, (PropertyValueMap{{L"session.1", L"{}"}}));

    values.clear();
    EXPECT_TRUE(client.getPropertiesByPrefix({L"session.", L"TOVA/"}, values, timeout));
    EXPECT_EQ(values, (PropertyValueMap{
                          {L"session.1", L"{}"}, {L"session.2", L"[]"}, {L"TOVA/1/Hit.Label.4", L"0"}}));

    // The service answers a prefix removal with the names it removed.
    EXPECT_TRUE(client.removePropertiesBySinglePrefix(L"session.", timeout));
    EXPECT_FALSE(client.removePropertiesBySinglePrefix(L"session.", timeout));
    EXPECT_EQ(client.removeProperties({L"TOVA/1/Hit.Label.4", L"missing"}, timeout),
              (PropertyStatusMap{{L"TOVA/1/Hit.Label.4", true}, {L"missing", false}}));
    EXPECT_TRUE(store->getByPrefix(L"").empty());
}

TEST_F(SettingsServiceTest, ChangesAreNotified) {
    std::vector<std::wstring> set, removed;
    std::vector<std::pair<std::wstring, std::wstring>> setUnderPrefix;
    ASSERT_TRUE(
        client.subscribePropertySet([&set](const std::wstring& name) { set.push_back(name); }, L"productid"));
    ASSERT_TRUE(client.subscribeAnyPropertyRemoved(
        [&removed](const std::wstring& name) { removed.push_back(name); }));
    ASSERT_TRUE(client.subscribePropertiesSetByPrefix(
        [&setUnderPrefix](const std::wstring& name, const std::wstring& value) {
            setUnderPrefix.emplace_back(name, value);
        },
        L"TOVA/"));

    client.setProperty(L"productid", L"pyx", timeout);
    client.setVolatileProperty(L"TOVA/2/Hit.Label.3", L"1", timeout);
    client.setProperty(L"other", L"x", timeout);
    client.removeProperty(L"productid", timeout);
    client.removePropertiesBySinglePrefix(L"TOVA/", timeout);

    // The loopback bus delivers on the publishing thread: everything has arrived.
    EXPECT_EQ(set, std::vector<std::wstring>{L"productid"});
    EXPECT_EQ(setUnderPrefix,
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"TOVA/2/Hit.Label.3", L"1"}}));
    EXPECT_EQ(removed, (std::vector<std::wstring>{L"productid", L"TOVA/2/Hit.Label.3"}));
}

// What the service hands the bus for one set: the reply to the requester, its non-reply copy, then the two
// notifications, each with the header the system gives such a message.
TEST_F(SettingsServiceTest, TheServicePublishesTheReplyItsCopyAndTheNotifications) {
    ASSERT_TRUE(client.setProperty(L"productid", L"pyx", timeout));

    std::vector<LoopbackBus::Call> sent;
    for (const LoopbackBus::Call& call : bus.calls()) {
        if (call.handle == serviceHandle)
            sent.push_back(call);
    }
    ASSERT_EQ(sent.size(), 4u);
    const std::uint32_t reply = 1u << 0, copyMade = 1u << 4;
    struct Expected {
        std::wstring name;
        std::wstring data;
        std::uint32_t flags;
        bool addressed; // to the requester
        bool answers;   // carries the request's id as its reply-to id
    };
    const std::vector<Expected> expected = {
        {L"SETTINGS_MANAGER_SET_PROPERTY.Reply", LR"({"name":"productid","status":true})", reply | copyMade,
         true, true},
        {L"SETTINGS_MANAGER_SET_PROPERTY.Reply", LR"({"name":"productid","status":true})", copyMade, true,
         false},
        {L"SETTINGS_MANAGER_PROPERTY_SET", LR"({"name":"productid"})", 0, false, false},
        {L"SettingsManager.Notify.Set.productid", LR"({"name":"productid","value":"pyx"})", 0, false, false},
    };
    const std::uint8_t zeros[24] = {};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const LoopbackBus::Call& call = sent[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(call.entry, L"publish");
        EXPECT_EQ(call.name, expected[i].name);
        EXPECT_EQ(call.publisher, L"SettingsManager");
        EXPECT_EQ(call.data, expected[i].data);
        // The header is packed: its fields are read by value (+).
        EXPECT_EQ(+call.header.marker, 1);
        EXPECT_EQ(+call.header.version, 2);
        EXPECT_EQ(+call.header.extension.extensionType, 11);
        EXPECT_EQ(+call.header.extension.extensionLength, 8);
        EXPECT_EQ(+call.header.flags, expected[i].flags);
        // ASCII texts: one UTF-16 unit per character, each text with its terminator.
        std::size_t units = call.name.size() + call.publisher.size() + call.data.size() + 3;
        EXPECT_EQ(+call.header.size, 108 + 2 * units);
        EXPECT_EQ(std::memcmp(call.header.destinationAddress, zeros, 24) != 0, expected[i].addressed);
        EXPECT_EQ(std::memcmp(call.header.replyToId, zeros, 8) != 0, expected[i].answers);
    }
}

TEST_F(SettingsServiceTest, NoRequestIsHandledOnceTheServiceIsGone) {
    service.reset();
    EXPECT_FALSE(client.setProperty(L"a", L"b", 0));
    EXPECT_TRUE(store->getByPrefix(L"").empty());
}

} // namespace
