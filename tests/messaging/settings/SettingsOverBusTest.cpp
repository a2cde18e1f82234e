// The settings client over the system's bus client: a host that never answers, and a service on the
// in-process loopback bus answering several threads at once.
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShim.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "bus/LoopbackBus.h"
#include "logging/LogCapture.h"

#include "foundation/Logging/LogLevels.h"
#include "messaging/json/JSONFormatter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ostrel::Message;
using Ostrel::MessageBusClient;
using Ostrel::SettingsManagerClient;
using tova::test::LogCapture;
using tova::test::LoopbackBus;

// A host that takes every request and never reports its outcome.
class SilentShim : public Ostrel::MessageBusShim {
public:
    ModuleStatus publish(const std::shared_ptr<Message>&, bool) override { return MODULE_STATUS_SUCCESS; }
    ModuleStatus request(const std::shared_ptr<Message>&, std::uint64_t, Ostrel::ReplyFunction*,
                         const std::uint64_t&, bool) override {
        return MODULE_STATUS_SUCCESS;
    }
    ModuleStatus unregisterReplyCallback() override { return MODULE_STATUS_SUCCESS; }
    std::uint32_t subscribe(const std::wstring&, Ostrel::MessageHandler*) override { return 1; }
    std::uint32_t subscribeFilter(const std::wstring&, Ostrel::MessageHandler*) override { return 1; }
    ModuleStatus unsubscribe(std::uint32_t) override { return MODULE_STATUS_SUCCESS; }
};

// Against SilentShim the get can only end by the client's own wait running out; with timeout 50
// the test expects at least 50 + 1000 = 1050 ms to pass before the call returns.
TEST(SettingsOverBus, WithoutAReplyACallReturnsAfterTheTimeOutAndItsMargin) {
    // Capture is installed before the client is built, and the next take() drops whatever
    // construction logged, so the later checks see only the lines of the calls under test.
    LogCapture::install();
    // The client is built over a MessageBusClient whose shim is the silent host, so every request
    // it makes is accepted and never answered.
    SettingsManagerClient client(std::make_shared<MessageBusClient>(std::make_shared<SilentShim>(), nullptr));
    LogCapture::install().take();

    constexpr std::uint64_t timeout = 50;
    auto start = std::chrono::steady_clock::now();
    std::wstring value = L"old";
    // The call fails and the output still holds "old", so a timed-out get never writes the
    // caller's string.
    EXPECT_FALSE(client.getProperty(L"AppUserModelId", value, timeout));
    auto single = std::chrono::steady_clock::now() - start;
    EXPECT_GE(single, std::chrono::milliseconds(timeout + 1000));
    EXPECT_EQ(value, L"old");
    auto lines = LogCapture::install().take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Property request timed out. Returning."));

    start = std::chrono::steady_clock::now();
    Ostrel::PropertyValueMap values;
    // When the list request times out, every requested name maps to false; here the one name "a"
    // gives {a: false}, with the same 1050 ms lower bound on the elapsed time.
    EXPECT_EQ(client.getProperties({L"a"}, values, timeout), (Ostrel::PropertyStatusMap{{L"a", false}}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeout + 1000));
    lines = LogCapture::install().take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Property list request timed out. Returning."));
}

// A small service on the loopback bus: answers every get with the value "v:" + name.
class LoopbackSettingsTest : public ::testing::Test {
protected:
    // Earlier log lines are dropped first; then the service client is created and its handler
    // subscribed before any test body sends, so the first request already has a subscriber.
    void SetUp() override {
        LogCapture::install().take();
        service = makeClient();
        // The handler holds a raw pointer to the service client; the fixture's service member owns
        // that client for the whole test.
        MessageBusClient* self = service.get();
        ASSERT_EQ(
            service->subscribeNoAlias(L"SETTINGS_MANAGER_GET_PROPERTY",
                                      [self](std::shared_ptr<Message> request) {
                                          Ostrel::JSONFormatter in;
                                          std::wstring name;
                                          // The reply echoes the request's name, so the client's
                                          // name check passes, and sets status true with value
                                          // "v:" + name; a request for "p3.7" gets "v:p3.7".
                                          in.parse(request->getData());
                                          in.getString(L"name", name);
                                          Ostrel::JSONFormatter out;
                                          out.setString(L"name", name);
                                          out.setBool(L"status", true);
                                          out.setString(L"value", L"v:" + name);
                                          return self->publish(request->createReply(
                                              L"SETTINGS_MANAGER_GET_PROPERTY.Reply", L"", out.toString()));
                                      }),
            MODULE_STATUS_SUCCESS);
    }

    // Each client made here opens its own handle on the one loopback bus in this fixture, so the
    // service and the tested client reach each other through it.
    std::shared_ptr<MessageBusClient> makeClient() {
        auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(bus.openHandle(0), LoopbackBus::functions());
        return std::make_shared<MessageBusClient>(shim, nullptr);
    }

    LoopbackBus bus;
    std::shared_ptr<MessageBusClient> service;
};

// Eight threads make 20 gets each through one client, 160 in all; every name is unique to its
// thread and index, so a reply handed to the wrong waiting caller fails the value comparison.
TEST_F(LoopbackSettingsTest, ManyThreadsShareOneClient) {
    SettingsManagerClient client(makeClient());
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&client, &good, t] {
            for (int i = 0; i < 20; ++i) {
                std::wstring name = L"p" + std::to_wstring(t) + L"." + std::to_wstring(i);
                std::wstring value;
                // A call counts only if it succeeds and gets exactly its own value back; 60000 ms
                // leaves room for every thread to be served.
                if (client.getProperty(name, value, 60000) && value == L"v:" + name)
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // All 8 * 20 = 160 calls must have counted.
    EXPECT_EQ(good.load(), 8 * 20);
}

} // namespace
