// End to end: the adaptor registered in the machine, the module host running the bus, and a client that
// creates the activator through COM and calls Activate, as the notification service does on a click.
#include "ServerMachine.h"

#include "messaging/message/Message.h"
#include "messaging/message/MessageBusClient.h"

#include "wincompat/notificationactivationcallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace tova::test;
using namespace std::chrono_literals;

const CLSID kActivator = {0x1091E03B, 0x4449, 0x452B, {0x88, 0x8F, 0x33, 0x20, 0x93, 0x6C, 0x3B, 0x30}};

// Messages of the names the test listens to: (name, data), as they come.
class Received {
public:
    Ostrel::MessageHandler handler(const std::wstring& name) {
        return [this, name](std::shared_ptr<Ostrel::Message> message) {
            {
                std::lock_guard lock(m_mutex);
                m_messages.emplace_back(name, message->getData());
            }
            m_changed.notify_all();
            return MODULE_STATUS_SUCCESS;
        };
    }
    bool waitForCount(std::size_t count, std::chrono::milliseconds limit = 60s) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_messages.size() >= count; });
    }
    std::vector<std::pair<std::wstring, std::wstring>> all() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::wstring, std::wstring>> m_messages;
};

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("OMBREL_CONNECT_TIMEOUT_MS", "30000", 0);
        // The host and its bus library, the registry naming the host's folder where programs find the
        // library, and the adaptor registered as its installer does.
        ASSERT_NO_THROW(
            tova::machine::setUpMachine(tova::machine::readManifest(tova::machine::defaultManifestPath()),
                                        {"Solune", "Ombrel", "TovaToastActionAdaptor"}));
        program = tova::machine::moduleFolder() + L"\\TovaToastActionAdaptor.exe";
        const std::wstring host = tova::machine::hostFolder() + L"\\Solune.exe";

        std::wstring line = L"\"" + host + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &hostProcess));
        // The test's own client on the host's bus (made once the broker answers).
        client = Ostrel::MessageBusClient::getInstance();
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(client->subscribe(L"TovaModule.Toast.Activated", L"a",
                                    received.handler(L"TovaModule.Toast.Activated")),
                  MODULE_STATUS_SUCCESS);
        ASSERT_EQ(client->subscribe(L"tova.activated", L"b", received.handler(L"tova.activated")),
                  MODULE_STATUS_SUCCESS);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        client.reset();
        if (hostProcess.hProcess != nullptr) {
            TerminateProcess(hostProcess.hProcess, 0);
            WaitForSingleObject(hostProcess.hProcess, 60000);
            CloseHandle(hostProcess.hThread);
            CloseHandle(hostProcess.hProcess);
        }
    }

    // The process of the running server that announces the activator class (0 when none does): the machine
    // keeps "{CLSID}.<pid>-<n>.class" in run/com for each class a server process serves.
    static DWORD adaptorProcess() {
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(testMachineRoot() / "run" / "com", error)) {
            const std::string name = entry.path().filename().string();
            const std::string prefix = "{1091E03B-4449-452B-888F-3320936C3B30}.";
            if (name.starts_with(prefix) && name.ends_with(".class"))
                return static_cast<DWORD>(std::stoul(name.substr(prefix.size())));
        }
        return 0;
    }

    std::wstring program;
    PROCESS_INFORMATION hostProcess{};
    std::shared_ptr<Ostrel::MessageBusClient> client;
    Received received;
};

TEST_F(ActivationTest, AClickReachesTheBusAndTheServerExitsAfterTheLastRelease) {
    INotificationActivationCallback* activator = nullptr;
    ASSERT_EQ(CoCreateInstance(kActivator, nullptr, CLSCTX_LOCAL_SERVER, IID_INotificationActivationCallback,
                               reinterpret_cast<void**>(&activator)),
              S_OK);
    ASSERT_NE(activator, nullptr);
    const DWORD server = adaptorProcess();
    ASSERT_NE(server, 0u);
    HANDLE serverHandle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server);
    ASSERT_NE(serverHandle, nullptr);

    const std::wstring arguments = L"{\"sessionid\":\"s1\",\"action\":\"open\"}";
    NOTIFICATION_USER_INPUT_DATA inputs[] = {{L"reply", L"yes"}};
    EXPECT_EQ(activator->Activate(L"Varnex.Tova", arguments.c_str(), inputs, 1), S_OK);
    ASSERT_TRUE(received.waitForCount(2));
    auto messages = received.all();
    EXPECT_EQ(messages[0], std::make_pair(std::wstring(L"TovaModule.Toast.Activated"), arguments));
    EXPECT_EQ(messages[1], std::make_pair(std::wstring(L"tova.activated"), arguments));

    // A second activation in the same run goes to the same process.
    INotificationActivationCallback* second = nullptr;
    ASSERT_EQ(CoCreateInstance(kActivator, nullptr, CLSCTX_LOCAL_SERVER, IID_INotificationActivationCallback,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_EQ(adaptorProcess(), server);
    second->Release();

    EXPECT_EQ(activator->Release(), 0u);
    const auto released = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitForSingleObject(serverHandle, 60000), WAIT_OBJECT_0);
    // The one-second pause after the loop ended.
    EXPECT_GE(std::chrono::steady_clock::now() - released, 900ms);
    DWORD code = 1;
    ASSERT_TRUE(GetExitCodeProcess(serverHandle, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(serverHandle);
}

TEST_F(ActivationTest, AServerThatDiedGivesTheCallerAnRpcError) {
    INotificationActivationCallback* activator = nullptr;
    ASSERT_EQ(CoCreateInstance(kActivator, nullptr, CLSCTX_LOCAL_SERVER, IID_INotificationActivationCallback,
                               reinterpret_cast<void**>(&activator)),
              S_OK);
    HANDLE server = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, adaptorProcess());
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(TerminateProcess(server, 9));
    ASSERT_EQ(WaitForSingleObject(server, 60000), WAIT_OBJECT_0);
    CloseHandle(server);

    EXPECT_EQ(activator->Activate(L"id", L"{}", nullptr, 0), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
    activator->Release();
}

} // namespace
