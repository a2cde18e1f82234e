// The built library "TovaModule.dll" driven as the module host drives it: loaded with LoadLibraryExW, its
// function table taken from CreateObject, and one module object made, initialised, started, handed
// messages, stopped and destroyed, on the machine's bus (the host stand-in "Solune" runs the broker and
// the settings manager; the bus library "Ombrel.dll" is found through the host's install folder).
#include "module/main/ModuleFunctions.h"

#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "logging/LogCapture.h"
#include "test_machine.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

template <class Function>
Function exportOf(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The module library, loaded for the test's life.
class ModuleLibrary {
public:
    ModuleLibrary() {
        m_library = LoadLibraryExW(wincompat::toWindowsPath(TOVA_MODULE_DLL_PATH).c_str(), nullptr, 0);
        if (m_library == nullptr)
            return;
        auto createObject = exportOf<ModuleCreateObjectFunction>(m_library, "CreateObject");
        if (createObject != nullptr)
            functions = createObject(0);
    }
    ~ModuleLibrary() {
        if (m_library != nullptr)
            FreeLibrary(m_library);
    }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    HMODULE handle() const { return m_library; }
    const ModuleFunctions* functions = nullptr;

private:
    HMODULE m_library = nullptr;
};

// The module host stand-in, serving the bus and the settings manager until it is stopped.
class HostProcess {
public:
    HostProcess() {
        std::wstring line = L"\"" + wincompat::toWindowsPath(SOLUNE_EXE_PATH) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        m_started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &m_info) != FALSE;
    }
    ~HostProcess() {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_info.hProcess, 0) != WAIT_OBJECT_0) {
            kill(static_cast<pid_t>(m_info.dwProcessId), SIGTERM);
            if (WaitForSingleObject(m_info.hProcess, 60000) != WAIT_OBJECT_0) {
                kill(static_cast<pid_t>(m_info.dwProcessId), SIGKILL);
                WaitForSingleObject(m_info.hProcess, 60000);
            }
        }
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const { return m_started; }

private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

// Where programs of the machine find the bus library: the host's install folder.
void setHostInstallFolder(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VARNEX\\SOLUNE", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        ASSERT_NE(library.handle(), nullptr);
        ASSERT_NE(library.functions, nullptr);
    }

    tova::test::LogCapture& capture = tova::test::LogCapture::install();
    ModuleLibrary library;
    const ModuleFunctions* table() const { return library.functions; }
};

TEST_F(ExportsTest, ExportsTheTableAndTheVersionsAndNothingElse) {
    auto createObject = exportOf<ModuleCreateObjectFunction>(library.handle(), "CreateObject");
    auto versionNum = exportOf<ModuleGetVersionNumFunction>(library.handle(), "GetVersionNum");
    auto versionStr = exportOf<ModuleGetVersionStrFunction>(library.handle(), "GetVersionStr");
    auto releaseObject = exportOf<ModuleReleaseObjectFunction>(library.handle(), "ReleaseObject");
    ASSERT_NE(createObject, nullptr);
    ASSERT_NE(versionNum, nullptr);
    ASSERT_NE(versionStr, nullptr);
    ASSERT_NE(releaseObject, nullptr);

    EXPECT_EQ(createObject(2001000), table());
    EXPECT_EQ(createObject(7), table());
    EXPECT_EQ(versionNum(), 2001000u);
    EXPECT_STREQ(versionStr(), "2.1.0");
    releaseObject(nullptr);
    releaseObject(const_cast<ModuleFunctions*>(table()));
    EXPECT_EQ(createObject(0), table());

    // Positions 6 and 7 hold DirectMessage and InitializeModuleV2; the entries themselves are not exported.
    EXPECT_NE(table()->DirectMessage, nullptr);
    EXPECT_NE(table()->InitializeModuleV2, nullptr);
    for (const char* hidden :
         {"NewModule", "DestroyModule", "InitializeModule", "InitializeModuleV2", "StartModule", "StopModule",
          "UninitializeModule", "DirectMessage", "RegOpenKeyExW"})
        EXPECT_EQ(GetProcAddress(library.handle(), hidden), nullptr) << hidden;
}

TEST_F(ExportsTest, EveryEntryRefusesAMissingHandle) {
    EXPECT_EQ(table()->NewModule(nullptr, L"TovaModule"), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->DestroyModule(nullptr), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->InitializeModule(nullptr, L"m", L"", 0, nullptr, nullptr, nullptr, nullptr),
              MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->InitializeModuleV2(nullptr, L"m", L"", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr),
              MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->StartModule(nullptr), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->StopModule(nullptr), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->UninitializeModule(nullptr), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->DirectMessage(nullptr, nullptr, L"n", L"s", L"d"), MODULE_STATUS_INVALID_PARAMETER);
}

TEST_F(ExportsTest, AHandleWithoutAModuleIsRefusedButCanBeDestroyed) {
    auto* handle = new ModuleHandle{};
    EXPECT_EQ(table()->StartModule(handle), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->StopModule(handle), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->UninitializeModule(handle), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->InitializeModule(handle, L"m", L"", 0, nullptr, nullptr, nullptr, nullptr),
              MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->DirectMessage(handle, nullptr, L"n", L"s", L"d"), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(table()->DestroyModule(handle), MODULE_STATUS_SUCCESS); // frees it
}

TEST_F(ExportsTest, NewModuleFailsWhenTheBusLibraryCannotBeLoaded) {
    // This machine names no host folder and the test's own folder holds no bus library.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VARNEX\\SOLUNE", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(key, L"Install Dir");
        RegCloseKey(key);
    }
    auto* sentinel = reinterpret_cast<ModuleHandle*>(0x1234);
    ModuleHandle* handle = sentinel;
    EXPECT_EQ(table()->NewModule(&handle, L"TovaModule"), MODULE_STATUS_UNKNOWN_EXCEPTION);
    EXPECT_EQ(handle, sentinel);
}

// The machine's bus, served by the host stand-in, and a client of the test on it.
class HostedExportsTest : public ExportsTest {
protected:
    void SetUp() override {
        ExportsTest::SetUp();
        // A handle waits this long for the broker: ample for a loaded machine and the sanitizers.
        setenv("OMBREL_CONNECT_TIMEOUT_MS", "30000", 0);
        setHostInstallFolder(wincompat::toWindowsPath(std::filesystem::path(OMBREL_DLL_PATH).parent_path()));
        ASSERT_TRUE(host.started());
        // The host's broker listens once its socket is there.
        const auto socket = tova::test::testMachineRoot() / "run" / "ombrel-bus";
        auto listening = std::chrono::steady_clock::now() + kPatience;
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < listening)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(socket));

        busLibrary = LoadLibraryExW(wincompat::toWindowsPath(OMBREL_DLL_PATH).c_str(), nullptr, 0);
        ASSERT_NE(busLibrary, nullptr);
        auto createObject = exportOf<Ostrel::BusCreateObjectFunction>(busLibrary, "CreateObject");
        ASSERT_NE(createObject, nullptr);
        busTable =
            static_cast<const Ostrel::HostBusFunctions*>(createObject(Ostrel::hostBusInterfaceVersion));
        ASSERT_NE(busTable, nullptr);
        hostHandle = openHandle();
        ASSERT_NE(hostHandle, nullptr);
        testHandle = openHandle();
        ASSERT_NE(testHandle, nullptr);
        client = std::make_shared<Ostrel::MessageBusClient>(
            std::make_shared<Ostrel::MessageBusShimImpl>(testHandle, busTable), nullptr);
        settings = std::make_unique<Ostrel::SettingsManagerClient>(client);
        // The settings manager answers once the host runs it.
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        bool serving = false;
        while (!serving && std::chrono::steady_clock::now() < deadline)
            serving = settings->setVolatileProperty(L"ExportsTest.ready", L"1", 500);
        ASSERT_TRUE(serving);
    }
    void TearDown() override {
        settings.reset();
        client.reset();
        for (void* handle : {testHandle, hostHandle})
            if (handle != nullptr)
                busTable->releaseHandle(handle);
    }

    void* openHandle() {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            void* handle = nullptr;
            if (busTable->createHandle(&handle) == MODULE_STATUS_SUCCESS)
                return handle;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    }

    // The property's value once it equals expected, or what it was at the deadline.
    std::wstring waitForProperty(const std::wstring& name, const std::wstring& expected) {
        std::wstring value;
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (settings->getProperty(name, value, 5000) && value == expected)
                return value;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return value;
    }

    static std::wstring registration(const std::wstring& appId) {
        return LR"({"viewer_payload":{"AppUserModelId":")" + appId + LR"(","productid":"prod-1"}})";
    }

    HostProcess host;
    HMODULE busLibrary = nullptr;
    const Ostrel::HostBusFunctions* busTable = nullptr;
    void* hostHandle = nullptr;
    void* testHandle = nullptr;
    std::shared_ptr<Ostrel::MessageBusClient> client;
    std::unique_ptr<Ostrel::SettingsManagerClient> settings;
};

TEST_F(HostedExportsTest, TheHostsBusDrivesTheWholeLifecycle) {
    ModuleHandle* handle = nullptr;
    ASSERT_EQ(table()->NewModule(&handle, L"TovaModule"), MODULE_STATUS_SUCCESS);
    ASSERT_NE(handle, nullptr);

    // A direct message before initialisation finds no bus client.
    EXPECT_EQ(table()->DirectMessage(handle, nullptr, L"tova.register.appusermodelid", L"host", L"{}"),
              MODULE_STATUS_INVALID_STATE);
    // A missing bus handle cannot be bound: the module stays uninitialised.
    const wchar_t* keys[] = {L"key", L"key"};
    const wchar_t* values[] = {L"first", L"second"};
    EXPECT_EQ(table()->InitializeModuleV2(handle, L"TovaModule", L"", 2, keys, values, nullptr, nullptr,
                                          nullptr, busTable),
              MODULE_STATUS_UNKNOWN_EXCEPTION);
    EXPECT_EQ(table()->DirectMessage(handle, nullptr, L"tova.register.appusermodelid", L"host", L"{}"),
              MODULE_STATUS_INVALID_STATE);

    ASSERT_EQ(table()->InitializeModuleV2(handle, L"TovaModule", L"", 2, keys, values, nullptr, nullptr,
                                          hostHandle, busTable),
              MODULE_STATUS_SUCCESS);
    ASSERT_EQ(table()->StartModule(handle), MODULE_STATUS_SUCCESS);

    // A registration over the bus reaches the module's handler, which writes the settings.
    ASSERT_EQ(client->publish(Ostrel::Message::create(L"tova.register.appusermodelid", L"Product",
                                                      registration(L"Varnex.Bus.App"))),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(waitForProperty(L"AppUserModelId", L"Varnex.Bus.App"), L"Varnex.Bus.App");

    // A direct message runs the handler on this thread.
    EXPECT_EQ(table()->DirectMessage(handle, nullptr, L"tova.register.appusermodelid", L"host",
                                     registration(L"Varnex.Direct.App").c_str()),
              MODULE_STATUS_SUCCESS);
    std::wstring value;
    EXPECT_TRUE(settings->getProperty(L"AppUserModelId", value, 5000));
    EXPECT_EQ(value, L"Varnex.Direct.App");
    Ostrel::MessageHeader header = Ostrel::MessageHeader::blank();
    EXPECT_EQ(table()->DirectMessage(handle, &header, L"no.subscriber", L"host", L""), MODULE_STATUS_SUCCESS);

    EXPECT_EQ(table()->StopModule(handle), MODULE_STATUS_SUCCESS);
    // Stopped: the bus no longer reaches the handlers.
    ASSERT_EQ(client->publish(Ostrel::Message::create(L"tova.register.appusermodelid", L"Product",
                                                      registration(L"Varnex.Late.App"))),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(table()->UninitializeModule(handle), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(table()->DestroyModule(handle), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(settings->getProperty(L"AppUserModelId", value, 5000));
    EXPECT_EQ(value, L"Varnex.Direct.App");
}

TEST_F(HostedExportsTest, AModuleThatLoadsTheBusItselfServesTheBusToo) {
    ModuleHandle* handle = nullptr;
    ASSERT_EQ(table()->NewModule(&handle, L""), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(
        table()->InitializeModule(handle, L"TovaModule", L"second", 0, nullptr, nullptr, nullptr, nullptr),
        MODULE_STATUS_SUCCESS);
    ASSERT_EQ(table()->StartModule(handle), MODULE_STATUS_SUCCESS);

    ASSERT_EQ(client->publish(Ostrel::Message::create(L"tova.register.appusermodelid", L"Product",
                                                      registration(L"Varnex.Own.App"))),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(waitForProperty(L"AppUserModelId", L"Varnex.Own.App"), L"Varnex.Own.App");

    EXPECT_EQ(table()->StopModule(handle), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(table()->UninitializeModule(handle), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(table()->DestroyModule(handle), MODULE_STATUS_SUCCESS);
}

TEST_F(HostedExportsTest, EachNewModuleIsIndependent) {
    ModuleHandle* first = nullptr;
    ModuleHandle* second = nullptr;
    ASSERT_EQ(table()->NewModule(&first, L"TovaModule"), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(table()->NewModule(&second, L"TovaModule"), MODULE_STATUS_SUCCESS);
    EXPECT_NE(first, second);
    EXPECT_NE(first->module, second->module);
    EXPECT_EQ(table()->DestroyModule(first), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(table()->DestroyModule(second), MODULE_STATUS_SUCCESS);
}

} // namespace
