// The module host "Solune" serves the machine's bus and the settings manager until SIGINT or SIGTERM,
// then ends cleanly with 0; a second host on the same machine refuses to start.
#include "bus/bus_test_helpers.h"
#include "host_process.h"
#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "messaging/settings/SettingsManagerClient.h"
#include "ombrel/bus_endpoint.h"
#include "ombrel/testing/bus_client.h"
#include "ombrel/testing/bus_library.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using ombrel::testing::BusClient;
using ombrel::testing::Inbox;

// The module host without a module, started from its built file.
struct Host : tova::test::HostProcess {
    Host() : HostProcess(wincompat::toWindowsPath(SOLUNE_EXE_PATH), L"") {}
};

// A handle on the host's bus, once the host serves it.
std::unique_ptr<BusClient> connect() {
    auto deadline = std::chrono::steady_clock::now() + ombrel::testing::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        auto client = std::make_unique<BusClient>();
        if (client->status() == MODULE_STATUS_SUCCESS)
            return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

TEST(Solune, ServesTheBusUntilAStopSignal) {
    tova::test::ConnectTimeout patience(tova::test::kGenerousConnect);
    for (int stop : {SIGTERM, SIGINT}) {
        Host host;
        ASSERT_TRUE(host.started);
        auto publisher = connect();
        ASSERT_TRUE(publisher);
        Inbox inbox;
        {
            BusClient subscriber;
            ASSERT_NE(subscriber.collect(u"host.note", inbox), 0u);
            ASSERT_EQ(publisher->publish(u"host.note", u"through the host"), 0u);
            ASSERT_TRUE(inbox.waitForCount(1));
            EXPECT_EQ(inbox.all()[0].data, u"through the host");
        }
        publisher.reset();
        ASSERT_EQ(kill(static_cast<pid_t>(host.info.dwProcessId), stop), 0);
        EXPECT_EQ(host.exitCode(), 0u) << "signal " << stop;
        EXPECT_FALSE(std::filesystem::exists(ombrel::busSocketPath()));
    }
}

TEST(Solune, ASecondHostOnTheMachineRefusesToStart) {
    tova::test::ConnectTimeout patience(tova::test::kGenerousConnect);
    Host first;
    ASSERT_TRUE(first.started);
    ASSERT_TRUE(connect());
    Host second;
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.exitCode(), 1u);
    // The first still serves.
    EXPECT_TRUE(connect());
    kill(static_cast<pid_t>(first.info.dwProcessId), SIGTERM);
    EXPECT_EQ(first.exitCode(), 0u);
}

TEST(Solune, AnswersSettingsRequests) {
    tova::test::ConnectTimeout patience(tova::test::kGenerousConnect);
    Host host;
    ASSERT_TRUE(host.started);
    ASSERT_TRUE(connect());
    {
        ombrel::testing::BusLibrary library;
        const auto* table =
            static_cast<const Ostrel::HostBusFunctions*>(static_cast<const void*>(&library.table()));
        void* handle = nullptr;
        ASSERT_EQ(table->createHandle(&handle), MODULE_STATUS_SUCCESS);
        {
            Ostrel::SettingsManagerClient client(std::make_shared<Ostrel::MessageBusClient>(
                std::make_shared<Ostrel::MessageBusShimImpl>(handle, table), nullptr));
            // The host's settings manager may start serving a moment after its broker.
            bool set = false;
            auto deadline = std::chrono::steady_clock::now() + ombrel::testing::kPatience;
            while (!set && std::chrono::steady_clock::now() < deadline)
                set = client.setProperty(L"Solune.probe", L"served", 500);
            ASSERT_TRUE(set);
            std::wstring value;
            EXPECT_TRUE(client.getProperty(L"Solune.probe", value, 5000));
            EXPECT_EQ(value, L"served");
        }
        table->releaseHandle(handle);
    }
    kill(static_cast<pid_t>(host.info.dwProcessId), SIGTERM);
    EXPECT_EQ(host.exitCode(), 0u);
}

} // namespace
