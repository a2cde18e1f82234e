// A test machine for the built notifier: the module host (bus broker and settings manager) and its bus
// library installed and running, the notifier installed in the module's folder, an application id
// registered for toasts, and a client of the test's own on the host's bus that records what it receives.
//
// The tests of one program share one machine (its root is the process's), so each test leaves the machine's
// services as it found them: once its processes have ended, the notification service is ended (with the
// toasts it keeps and its time scale), the settings manager's stored properties are removed, and the
// environment variables the test set get their former values back.
#pragma once

#include "module/Common/ToastManager.h"

#include "messaging/message/Message.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "machine_setup/machine_setup.h"
#include "test_machine.h"

#include "wincompat/testing.h"
#include "wincompat/windows.h"
#include "wincompat/winrt/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tova::test {

inline const std::wstring kAppId = L"Varnex.Tova.Test";

// Messages of the names the test listens to, (name, publisher, data), as they come.
class Received {
public:
    Ostrel::MessageHandler handler() {
        return [this](std::shared_ptr<Ostrel::Message> message) {
            {
                std::lock_guard lock(m_mutex);
                m_messages.push_back({message->getName(), message->getPublisher(), message->getData()});
            }
            m_changed.notify_all();
            return MODULE_STATUS_SUCCESS;
        };
    }
    // Waits until count messages of that name came.
    bool waitFor(const std::wstring& name, std::size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            return static_cast<std::size_t>(std::count_if(m_messages.begin(), m_messages.end(),
                                                          [&](const auto& m) { return m[0] == name; })) >=
                   count;
        });
    }
    // Waits until each of `expected` came (as often as it is listed), in any order: messages sent over
    // different bus handles, or by different processes, have no order between them.
    bool waitForAll(std::vector<std::vector<std::wstring>> expected,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::sort(expected.begin(), expected.end());
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            auto came = m_messages;
            std::sort(came.begin(), came.end());
            return std::includes(came.begin(), came.end(), expected.begin(), expected.end());
        });
    }
    std::vector<std::vector<std::wstring>> all() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<std::wstring>> m_messages;
};

class NotifierMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("OMBREL_CONNECT_TIMEOUT_MS") == nullptr)
            setEnvironment("OMBREL_CONNECT_TIMEOUT_MS", "30000");
        // Expirations 100 times faster: a 25-second toast times out after a quarter of a second.
        setEnvironment("WINCOMPAT_TOAST_TIME_SCALE", "100");

        // The host and its bus library, and the notifier in the module's folder, installed as their
        // installers do; the test product's application id registered for toasts.
        ASSERT_NO_THROW(
            tova::machine::setUpMachine(tova::machine::readManifest(tova::machine::defaultManifestPath()),
                                        {"Solune", "Ombrel", "TovaNotifications"}));
        ASSERT_NO_THROW(tova::machine::registerApplicationId(kAppId));
        const std::wstring host = tova::machine::hostFolder() + L"\\Solune.exe";
        notifier = tova::machine::moduleFolder() + L"\\TovaNotifications.exe";

        std::wstring line = L"\"" + host + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &hostProcess));
        client = Ostrel::MessageBusClient::getInstance(); // made once the broker answers
        ASSERT_NE(client, nullptr);
        for (const wchar_t* name : {L"tova.showToast.Success", L"tova.showToast.Failed", L"product.closed",
                                    L"product.late", L"AlertManager.Alert.A.Dismissed.I"})
            ASSERT_EQ(client->subscribeNoAlias(name, received.handler()), MODULE_STATUS_SUCCESS);
        settings = std::make_shared<Ostrel::SettingsManagerClient>(client);
        // The host starts its settings manager once the broker serves: wait until it answers.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!settings->setProperty(L"tova.test.ready", L"1", 500))
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the settings manager does not answer";
    }

    void TearDown() override {
        settings.reset();
        client.reset();
        if (notifierProcess.hProcess != nullptr) {
            if (WaitForSingleObject(notifierProcess.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(notifierProcess.hProcess, 99);
            WaitForSingleObject(notifierProcess.hProcess, 60000);
            CloseHandle(notifierProcess.hThread);
            CloseHandle(notifierProcess.hProcess);
        }
        if (hostProcess.hProcess != nullptr) {
            TerminateProcess(hostProcess.hProcess, 0);
            WaitForSingleObject(hostProcess.hProcess, 60000);
            CloseHandle(hostProcess.hThread);
            CloseHandle(hostProcess.hProcess);
        }
        // The notification service outlives the processes that used it, keeping their toasts and the time
        // scale it was started with: the next test's first call starts a new one.
        wincompat::testing::notifications::endService();
        // The settings manager's persistent store (docs/settings.md), with its write-ahead log: the host
        // that kept it open has ended.
        for (const char* file : {"settings.db", "settings.db-wal", "settings.db-shm"}) {
            std::error_code error;
            std::filesystem::remove(wincompat::machineRoot() / file, error);
            EXPECT_FALSE(error) << file << ": " << error.message();
        }
        for (auto variable = m_formerEnvironment.rbegin(); variable != m_formerEnvironment.rend();
             ++variable) {
            if (variable->second)
                setenv(variable->first.c_str(), variable->second->c_str(), 1);
            else
                unsetenv(variable->first.c_str());
        }
        m_formerEnvironment.clear();
    }

    // Sets an environment variable (removes it for a null value) for this test; TearDown gives it back the
    // value it had before.
    void setEnvironment(const char* name, const char* value) {
        if (std::none_of(m_formerEnvironment.begin(), m_formerEnvironment.end(),
                         [&](const auto& variable) { return variable.first == name; })) {
            const char* former = std::getenv(name);
            m_formerEnvironment.emplace_back(name, former != nullptr ? std::optional<std::string>(former)
                                                                     : std::nullopt);
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    // Starts the notifier as the module does: the quoted program path, a blank, the quoted request.
    void startNotifier(const std::wstring& request) {
        std::wstring line;
        Ostrel::ToastManager::quoteCommandLineArgument(notifier, line);
        line += L" ";
        Ostrel::ToastManager::quoteCommandLineArgument(request, line);
        startNotifierWithCommandLine(line);
    }
    void startNotifierWithCommandLine(std::wstring line) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &notifierProcess));
    }

    // The notifier's exit code once it ended (0xFFFFFFFF when it did not end within a minute).
    DWORD notifierExitCode() {
        DWORD code = 0xFFFFFFFF;
        if (WaitForSingleObject(notifierProcess.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(notifierProcess.hProcess, &code);
        return code;
    }

    // The one toast the service keeps (waits for it to be shown).
    static wincompat::testing::notifications::ShownToast shownToast() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            auto toasts = wincompat::testing::notifications::listToasts();
            if (!toasts.empty() || std::chrono::steady_clock::now() > deadline)
                return toasts.empty() ? wincompat::testing::notifications::ShownToast{} : toasts.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::wstring notifier;
    PROCESS_INFORMATION hostProcess{};
    PROCESS_INFORMATION notifierProcess{};
    std::shared_ptr<Ostrel::MessageBusClient> client;
    std::shared_ptr<Ostrel::SettingsManagerClient> settings;
    Received received;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_formerEnvironment;
};

} // namespace tova::test
