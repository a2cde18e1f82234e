// "SettingsManager.exe" on the machine's bus, reached from this process through the loaded bus library
// and the system's clients.
#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "logging/LogCapture.h"
#include "ombrel/broker.h"
#include "ombrel/testing/bus_library.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ostrel::PropertyStatusMap;
using Ostrel::PropertyValueMap;
using tova::test::LogCapture;

constexpr std::uint64_t timeoutMs = 5000;
constexpr auto patience = std::chrono::seconds(30);

// The service as a child process.
class ServiceProcess {
public:
    ServiceProcess() {
        std::wstring line = L"\"" + wincompat::toWindowsPath(SETTINGS_MANAGER_EXE_PATH) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        m_started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &m_info) != FALSE;
    }
    ~ServiceProcess() {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_info.hProcess, 0) != WAIT_OBJECT_0) {
            kill(static_cast<pid_t>(m_info.dwProcessId), SIGKILL);
            WaitForSingleObject(m_info.hProcess, 60000);
        }
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool started() const { return m_started; }
    // Asks the service to stop and gives its exit code.
    DWORD stop() {
        kill(static_cast<pid_t>(m_info.dwProcessId), SIGTERM);
        return exitCode();
    }
    DWORD exitCode() {
        if (WaitForSingleObject(m_info.hProcess, 60000) != WAIT_OBJECT_0)
            return 0xFFFFFFFF;
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

class SettingsProcessTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }

    // A bus client of this process on a handle of the loaded bus library.
    std::shared_ptr<Ostrel::MessageBusClient> makeBusClient() {
        const auto* table =
            static_cast<const Ostrel::HostBusFunctions*>(static_cast<const void*>(&library.table()));
        void* handle = nullptr;
        EXPECT_EQ(table->createHandle(&handle), MODULE_STATUS_SUCCESS);
        handles.push_back(handle);
        return std::make_shared<Ostrel::MessageBusClient>(
            std::make_shared<Ostrel::MessageBusShimImpl>(handle, table), nullptr);
    }

    // True once the service answers.
    bool waitUntilServing(Ostrel::SettingsManagerClient& client) {
        auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (client.setVolatileProperty(L"SettingsProcessTest.ready", L"1", 200))
                return true;
        }
        return false;
    }

    void TearDown() override {
        // Clients go first, then their handles.
        client.reset();
        const auto* table =
            static_cast<const Ostrel::HostBusFunctions*>(static_cast<const void*>(&library.table()));
        for (void* handle : handles)
            table->releaseHandle(handle);
    }

    // Installed before any member logs.
    LogCapture& capture = LogCapture::install();
    ombrel::Broker broker;
    ombrel::testing::BusLibrary library;
    std::vector<void*> handles;
    std::unique_ptr<Ostrel::SettingsManagerClient> client =
        std::make_unique<Ostrel::SettingsManagerClient>(makeBusClient());
};

TEST_F(SettingsProcessTest, SetsGetsAndRemovesAcrossProcesses) {
    ServiceProcess service;
    ASSERT_TRUE(service.started());
    ASSERT_TRUE(waitUntilServing(*client));

    EXPECT_TRUE(client->setProperty(L"AppUserModelId", L"Pyx.App", timeoutMs));
    EXPECT_TRUE(client->setPropertyUInt(L"count", 4294967295u, timeoutMs));
    std::wstring text;
    EXPECT_TRUE(client->getProperty(L"AppUserModelId", text, timeoutMs));
    EXPECT_EQ(text, L"Pyx.App");
    std::uint32_t count = 0;
    EXPECT_TRUE(client->getPropertyUInt(L"count", count, timeoutMs));
    EXPECT_EQ(count, 4294967295u);
    EXPECT_TRUE(client->removeProperty(L"AppUserModelId", timeoutMs));
    EXPECT_FALSE(client->getProperty(L"AppUserModelId", text, timeoutMs));
    EXPECT_FALSE(client->removeProperty(L"AppUserModelId", timeoutMs));

    EXPECT_EQ(client->setProperties({{L"session.1", L"one"}, {L"session.2", L"two"}}, timeoutMs),
              (PropertyStatusMap{{L"session.1", true}, {L"session.2", true}}));
    PropertyValueMap values;
    EXPECT_TRUE(client->getPropertiesBySinglePrefix(L"session.", values, timeoutMs));
    EXPECT_EQ(values, (PropertyValueMap{{L"session.1", L"one"}, {L"session.2", L"two"}}));
    EXPECT_EQ(client->removePropertiesByPrefix({L"session."}, timeoutMs),
              (PropertyStatusMap{{L"session.", true}, {L"session.1", true}, {L"session.2", true}}));
    values.clear();
    EXPECT_TRUE(client->getPropertiesBySinglePrefix(L"session.", values, timeoutMs));
    EXPECT_TRUE(values.empty());

    EXPECT_EQ(service.stop(), 0u);
}

TEST_F(SettingsProcessTest, PersistentPropertiesSurviveARestartAndVolatileOnesDoNot) {
    {
        ServiceProcess service;
        ASSERT_TRUE(service.started());
        ASSERT_TRUE(waitUntilServing(*client));
        ASSERT_TRUE(client->setProperty(L"productid", L"pyx", timeoutMs));
        ASSERT_TRUE(client->setVolatilePropertyBool(L"TOVA/1/Hit.Label.4", true, timeoutMs));
        EXPECT_EQ(service.stop(), 0u);
    }
    EXPECT_TRUE(std::filesystem::exists(wincompat::machineRoot() / "settings.db"));
    ServiceProcess service;
    ASSERT_TRUE(service.started());
    ASSERT_TRUE(waitUntilServing(*client));
    std::wstring text;
    EXPECT_TRUE(client->getProperty(L"productid", text, timeoutMs));
    EXPECT_EQ(text, L"pyx");
    bool flag = false;
    EXPECT_FALSE(client->getPropertyBool(L"TOVA/1/Hit.Label.4", flag, timeoutMs));
    EXPECT_EQ(service.stop(), 0u);
}

TEST_F(SettingsProcessTest, ChangesAreNotifiedAcrossProcesses) {
    ServiceProcess service;
    ASSERT_TRUE(service.started());
    ASSERT_TRUE(waitUntilServing(*client));

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::wstring> seen;
    Ostrel::SettingsManagerClient listener(makeBusClient());
    ASSERT_TRUE(listener.subscribePropertiesSetByPrefix(
        [&](const std::wstring& name, const std::wstring& value) {
            std::lock_guard guard(lock);
            seen.push_back(L"set " + name + L"=" + value);
            changed.notify_all();
        },
        L"session."));
    ASSERT_TRUE(listener.subscribePropertyRemoved(
        [&](const std::wstring& name) {
            std::lock_guard guard(lock);
            seen.push_back(L"removed " + name);
            changed.notify_all();
        },
        L"session.9"));

    ASSERT_TRUE(client->setProperty(L"session.9", L"payload", timeoutMs));
    ASSERT_TRUE(client->setProperty(L"other", L"x", timeoutMs));
    ASSERT_TRUE(client->removeProperty(L"session.9", timeoutMs));

    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, patience, [&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"set session.9=payload", L"removed session.9"}));
    guard.unlock();
    EXPECT_EQ(service.stop(), 0u);
}

} // namespace
