// The bus client's default constructor on the test machine: the bus library "Ombrel.dll" is looked for in
// the program's own folder, then in the module host's install folder, and freed with the client.
#include "messaging/message/MessageBusClient.h"

#include "BusLibraries.h"

#include "foundation/Logging/LogLevels.h"
#include "module/status/ModuleException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using Ostrel::Message;
using Ostrel::MessageBusClient;
using Ostrel::ModuleException;
using tova::test::builtBusLibrary;
using tova::test::installFile;
using tova::test::isLoaded;
using tova::test::machineFolder;
using tova::test::registerInstallFolder;

// The exception text of the default constructor, or nothing when it made a client.
std::optional<std::string> defaultConstructorFailure() {
    // The client lives only inside the try block, so a client that was made is destroyed before
    // this function returns nothing, and only a constructor throw yields text.
    try {
        MessageBusClient client;
    } catch (const ModuleException& exception) {
        return exception.what();
    }
    return std::nullopt;
}

// Each test starts with no registered install folder and no C:\App or C:\Solune, whatever earlier
// tests in the process left behind. The base SetUp runs first, so log lines from before this test
// are discarded.
class DefaultBusLibraryTest : public tova::test::LoggedBusTest {
protected:
    void SetUp() override {
        LoggedBusTest::SetUp();
        tova::test::removeBusInstallations();
    }
};

TEST_F(DefaultBusLibraryTest, TheClientTakesTheBusFromTheHostsInstallFolderAndFreesItAtTheEnd) {
    // The loopback library is installed under the name the default constructor looks for. Nothing
    // named Ombrel.dll sits beside the test program, so the registered install folder is the only
    // place it can be found.
    installFile(builtBusLibrary("BusLoopback.dll"), L"Solune", L"Ombrel.dll");
    registerInstallFolder(L"Solune");
    const std::wstring path = L"C:\\Solune\\Ombrel.dll";
    {
        MessageBusClient client;
        EXPECT_TRUE(isLoaded(path));
        // This log line names the folder the library came from, which tells which of the searched
        // places supplied it.
        EXPECT_NE(findLine(ETWLogging::LOG_LEVEL_NORMAL, L"Loading Ombrel.dll from C:\\Solune."), nullptr);

        std::optional<std::wstring> seen;
        ASSERT_EQ(client.subscribe(L"probe.note", L"note",
                                   [&seen](std::shared_ptr<Message> message) {
                                       seen = message->getData();
                                       return MODULE_STATUS_SUCCESS;
                                   }),
                  MODULE_STATUS_SUCCESS);
        // `seen` is checked right after publish returns, so this relies on the loopback bus
        // calling the subscriber before publish returns.
        ASSERT_EQ(client.publish(Message::create(L"probe.note", L"", L"through Ombrel.dll")),
                  MODULE_STATUS_SUCCESS);
        EXPECT_EQ(seen, L"through Ombrel.dll");
    }
    // The module is looked up without adding a reference. Its absence after the client's scope
    // shows that the client held the last reference to it.
    EXPECT_FALSE(isLoaded(path)) << "freed with the client";
}

TEST_F(DefaultBusLibraryTest, EveryClientTakesAHandleOfItsOwn) {
    installFile(builtBusLibrary("BusLoopback.dll"), L"Solune", L"Ombrel.dll");
    registerInstallFolder(L"Solune");
    const std::wstring path = L"C:\\Solune\\Ombrel.dll";
    {
        MessageBusClient first;
        MessageBusClient second;
        // The probe finds the module without taking a reference, so it must be made after the
        // clients have loaded the library. It is destroyed before them, while its function
        // pointers are still valid.
        tova::test::BusLibraryProbe probe(path);
        ASSERT_TRUE(probe.valid());
        // A count of 2 shows that each client called createHandle for itself rather than sharing
        // one handle.
        EXPECT_EQ(probe.openHandles(), 2u);

        // A message of one client reaches the other's subscription across the bus.
        bool delivered = false;
        ASSERT_EQ(second.subscribe(L"probe.cross", L"cross",
                                   [&delivered](std::shared_ptr<Message>) {
                                       delivered = true;
                                       return MODULE_STATUS_SUCCESS;
                                   }),
                  MODULE_STATUS_SUCCESS);
        // Both handles belong to the loopback bus that lives inside the one loaded library, so a
        // publish on `first` reaches the subscription made on `second`.
        ASSERT_EQ(first.publish(Message::create(L"probe.cross", L"", L"")), MODULE_STATUS_SUCCESS);
        EXPECT_TRUE(delivered);
    }
    // The library stays loaded until both clients are gone.
    EXPECT_FALSE(isLoaded(path));
}

TEST_F(DefaultBusLibraryTest, WithoutTheBusLibraryTheDefaultConstructorThrows) {
    // No install folder registered and no Ombrel.dll beside the test program.
    EXPECT_EQ(defaultConstructorFailure(), "Failed to load library");

    // An install folder that is registered and exists but holds no Ombrel.dll gives the same
    // failure as having no folder at all.
    registerInstallFolder(L"Solune");
    machineFolder(L"Solune");
    EXPECT_EQ(defaultConstructorFailure(), "Failed to load library");
}

TEST_F(DefaultBusLibraryTest, ALibraryThatGivesNoTableFailsTheDefaultConstructorAndIsFreed) {
    installFile(builtBusLibrary("BusNoTable.dll"), L"Solune", L"Ombrel.dll");
    registerInstallFolder(L"Solune");
    EXPECT_EQ(defaultConstructorFailure(), "Failed to get message bus functions object");
    // When CreateObject returns no table, the constructor unloads the library instead of keeping
    // it.
    EXPECT_FALSE(isLoaded(L"C:\\Solune\\Ombrel.dll"));
}

TEST_F(DefaultBusLibraryTest, ALibraryThatGivesNoHandleFailsTheDefaultConstructorAndIsFreed) {
    installFile(builtBusLibrary("BusNoHandle.dll"), L"Solune", L"Ombrel.dll");
    registerInstallFolder(L"Solune");
    EXPECT_EQ(defaultConstructorFailure(), "Failed to get message bus handle");
    EXPECT_NE(
        findLine(ETWLogging::LOG_LEVEL_ERROR,
                 L"Failed to get message bus handle. Error code: MODULE_STATUS_UNSUCCESSFUL(2147483650)."),
        nullptr);
    EXPECT_FALSE(isLoaded(L"C:\\Solune\\Ombrel.dll"));
}

// A program in C:\App runs default_bus_probe; the install folder C:\Solune holds another bus library.
class ProgramFolderTest : public DefaultBusLibraryTest {
protected:
    // Every test here starts with the probe program in C:\App and C:\Solune registered. Each test
    // then chooses which Ombrel.dll goes into which folder.
    void SetUp() override {
        DefaultBusLibraryTest::SetUp();
        installFile(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "default_bus_probe", L"App",
                    L"default_bus_probe.exe");
        registerInstallFolder(L"Solune");
    }

    // What the program reported.
    std::string runProbe() {
        const std::filesystem::path result = tova::test::testMachineRoot() / "probe-result.txt";
        // The old result is removed so that a file from an earlier run cannot pass as this run's
        // outcome.
        std::filesystem::remove(result);
        // The result path is the single argument the probe requires; with any other argument count
        // it exits with code 2.
        std::wstring line = L"\"C:\\App\\default_bus_probe.exe\" \"" + result.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        // line.data() is used because CreateProcessW may write into the command-line buffer, so
        // the buffer must be mutable.
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info))
            return "not started: " + std::to_string(GetLastError());
        const DWORD waited = WaitForSingleObject(info.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        // The probe exits with 0 for every outcome it writes, including a constructor exception. A
        // timeout or a nonzero code therefore means the program itself did not finish normally.
        if (waited != WAIT_OBJECT_0 || code != 0)
            return "failed: " + std::to_string(code);
        std::ifstream in(result);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Only the C:\App copy can deliver a message. Had the C:\Solune copy been loaded, the constructor
// would have thrown "Failed to get message bus functions object".
TEST_F(ProgramFolderTest, TheLibraryInTheProgramsFolderComesBeforeTheInstallFolder) {
    installFile(builtBusLibrary("BusLoopback.dll"), L"App", L"Ombrel.dll");
    installFile(builtBusLibrary("BusNoTable.dll"), L"Solune", L"Ombrel.dll");
    EXPECT_EQ(runProbe(), "delivered");
}

TEST_F(ProgramFolderTest, TheInstallFolderIsTheFallback) {
    installFile(builtBusLibrary("BusLoopback.dll"), L"Solune", L"Ombrel.dll");
    EXPECT_EQ(runProbe(), "delivered");

    // Now the library in the program's folder has no table. The program reports that failure
    // rather than moving on to the working copy in the install folder.
    installFile(builtBusLibrary("BusNoTable.dll"), L"App", L"Ombrel.dll");
    EXPECT_EQ(runProbe(), "Failed to get message bus functions object");
}

} // namespace
