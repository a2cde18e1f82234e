// What the tests across processes share: the machine's bus broker inside the test, a bus client of the
// test itself over the real bus library, messages collected with a deadline, and the peer programs.
#pragma once

#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusLib.h"

#include "foundation/dll/SharedLibrary.h"
#include "ombrel/broker.h"
#include "ombrel/bus_endpoint.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tova::test {

// The Windows form of a host path ("Z:\..." outside the machine root).
inline std::wstring windowsPath(const std::filesystem::path& host) {
    std::wstring path = L"Z:" + host.wstring();
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// The data of the messages of one name, as they come.
class Collected {
public:
    Ostrel::MessageHandler handler() {
        return [this](std::shared_ptr<Ostrel::Message> message) {
            {
                std::lock_guard lock(m_lock);
                m_data.push_back(message->getData());
            }
            m_changed.notify_all();
            return MODULE_STATUS_SUCCESS;
        };
    }
    // True when a message with this data came within the limit.
    bool waitFor(const std::wstring& data, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(
            lock, limit, [&] { return std::find(m_data.begin(), m_data.end(), data) != m_data.end(); });
    }
    std::vector<std::wstring> all() {
        std::lock_guard lock(m_lock);
        return m_data;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_data;
};

// One run of messaging_bus_peer in a mode; ended by force if it still runs when this goes.
class PeerProgram {
public:
    explicit PeerProgram(const std::wstring& mode) {
        const std::wstring path =
            windowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "messaging_bus_peer");
        std::wstring line = L"\"" + path + L"\" " + mode;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        m_started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &m_info) != FALSE;
    }
    PeerProgram(const PeerProgram&) = delete;
    PeerProgram& operator=(const PeerProgram&) = delete;
    ~PeerProgram() {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_info.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(m_info.hProcess, 99);
            WaitForSingleObject(m_info.hProcess, INFINITE);
        }
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }

    bool started() const { return m_started; }
    // The exit code, or 0xFFFFFFFF when the program has not ended within the limit.
    DWORD exitCode(DWORD limitMs = 120000) {
        if (WaitForSingleObject(m_info.hProcess, limitMs) != WAIT_OBJECT_0)
            return 0xFFFFFFFF;
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

// A broker for this test's machine, and a client of the test on it that sees "tova.test.ready" and
// "tova.test.result".
class BusProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A handle waits this long for the broker (inherited by the programs): ample for a loaded machine
        // and for the sanitizers, whose start-up is slow.
        setenv(ombrel::kEnvConnectTimeout, "30000", 0);
        broker = std::make_unique<ombrel::Broker>();
        const std::wstring folder = windowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR));
        auto library = std::make_shared<Ostrel::SharedLibrary>(Ostrel::LibrarySpec{L"Ombrel.dll", {folder}});
        client = std::make_unique<Ostrel::MessageBusClient>(
            std::make_shared<Ostrel::MessageBusLib>(library, nullptr), nullptr);
        ASSERT_EQ(client->subscribe(L"tova.test.ready", L"ready", ready.handler()), MODULE_STATUS_SUCCESS);
        ASSERT_EQ(client->subscribe(L"tova.test.result", L"result", results.handler()),
                  MODULE_STATUS_SUCCESS);
    }
    void TearDown() override {
        client.reset();
        broker.reset();
    }

    // Ends the serving programs.
    void quit() {
        ASSERT_EQ(client->publish(Ostrel::Message::create(L"tova.test.quit", L"", L"")),
                  MODULE_STATUS_SUCCESS);
    }

    std::unique_ptr<ombrel::Broker> broker;
    Collected ready;
    Collected results;
    std::unique_ptr<Ostrel::MessageBusClient> client;
};

} // namespace tova::test
