// Several writers at once, threads of one process and processes of one machine: nothing is lost.
#include "internal/registry_store.h"
#include "registry_helpers.h"

namespace {

using namespace tova::test;

void expectFilled(HKEY key, const std::wstring& prefix, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        std::wstring name = prefix + std::to_wstring(i);
        Read read = readValue(key, name.c_str());
        ASSERT_EQ(read.status, ERROR_SUCCESS) << wincompat::toUtf8(name);
        EXPECT_EQ(read.type, REG_DWORD);
        DWORD value = 0;
        std::memcpy(&value, read.data.data(), sizeof value);
        EXPECT_EQ(value, i);
        if (i % 10 == 0) {
            EXPECT_TRUE(keyExists(key, name));
        }
    }
}

TEST(ConcurrentWriters, TwoProcessesLoseNothing) {
    ScratchKey key;
    constexpr DWORD kCount = 200;
    DWORD first = 1, second = 1;
    std::thread a([&] { first = runTool({L"fill", L"HKLM", key.path(), L"a", std::to_wstring(kCount)}); });
    std::thread b([&] { second = runTool({L"fill", L"HKLM", key.path(), L"b", std::to_wstring(kCount)}); });
    a.join();
    b.join();
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(valueNamesInOrder(key.get()).size(), 2 * kCount);
    expectFilled(key.get(), L"a", kCount);
    expectFilled(key.get(), L"b", kCount);
}

TEST(ConcurrentWriters, ThreadsOfOneProcessLoseNothing) {
    ScratchKey key;
    constexpr DWORD kCount = 100;
    std::vector<std::thread> threads;
    for (wchar_t prefix : {L'p', L'q', L'r', L's'})
        threads.emplace_back([&key, prefix] {
            for (DWORD i = 0; i < kCount; ++i) {
                HKEY handle = nullptr;
                ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.path().c_str(), 0, nullptr, 0, KEY_WRITE,
                                          nullptr, &handle, nullptr),
                          ERROR_SUCCESS);
                std::wstring name = std::wstring(1, prefix) + std::to_wstring(i);
                ASSERT_EQ(setDword(handle, name.c_str(), i), ERROR_SUCCESS);
                if (i % 10 == 0) {
                    HKEY sub = nullptr;
                    ASSERT_EQ(RegCreateKeyExW(handle, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub,
                                              nullptr),
                              ERROR_SUCCESS);
                    RegCloseKey(sub);
                }
                RegCloseKey(handle);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(valueNamesInOrder(key.get()).size(), 4 * kCount);
    for (const wchar_t* prefix : {L"p", L"q", L"r", L"s"})
        expectFilled(key.get(), prefix, kCount);
}

// Opening a registry whose hives stand takes no write lock, so it goes on while a writer holds the lock
// (before, it queued behind the writer, up to a minute).
TEST(ConcurrentWriters, OpeningTheRegistryDoesNotWaitForAWriter) {
    using wincompat::registry::Store;
    const Store& machine = Store::machine();
    Store writer(Store::machineFile());
    Store::Transaction writing(writer, true);

    std::unique_ptr<Store> opened;
    EXPECT_NO_THROW(opened = std::make_unique<Store>(Store::machineFile()));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->localMachine(), machine.localMachine());
    EXPECT_EQ(opened->users(), machine.users());
}

// A process's first registry call makes the current user's keys when they are missing. Once they stand it
// only reads them: a program that starts while another process writes goes on at once (before, every start
// took the write lock and queued behind the writer).
TEST(ConcurrentWriters, AProgramStartDoesNotWaitForAWriter) {
    using wincompat::registry::Store;
    HKEY classes = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &classes), ERROR_SUCCESS);
    RegCloseKey(classes);
    Store writer(Store::machineFile());
    Store::Transaction writing(writer, true);

    EXPECT_EQ(runTool({L"open", L"HKCU", L"Software\\Classes"}), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(runTool({L"open", L"HKLM", L"SOFTWARE"}), static_cast<DWORD>(ERROR_SUCCESS));
}

// Every process opens the registry, and so does every copy of wincompat in it. A connection that kept one
// of the machine's read slots (1024) between its reads ran the machine out of them with a few hundred
// processes; reads take a slot for their length only.
TEST(ConcurrentReaders, ConnectionsHoldNoReadSlotBetweenReads) {
    using wincompat::registry::Store;
    std::vector<std::unique_ptr<Store>> connections;
    for (int i = 0; i < 1500; ++i)
        ASSERT_NO_THROW(connections.push_back(std::make_unique<Store>(Store::machineFile()))) << i;
    for (auto& connection : connections) {
        Store::Transaction reading(*connection, false);
        EXPECT_TRUE(connection->exists(connection->localMachine()));
    }
}

// A writer killed while it writes leaves the registry whole and writable: each value it wrote is there in
// full or not at all, in the order written, and the next writer goes on at once instead of waiting for a
// lock that nobody will release.
TEST(ConcurrentWriters, AWriterKilledWhileWritingLeavesTheRegistryWholeAndWritable) {
    ScratchKey key;
    std::wstring line =
        testProgramCommandLine("registry_tool", {L"fill", L"HKLM", key.path(), L"k", L"1000000"});
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION writer{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &writer));
    // Kill it in the middle of its run of writes, once a few dozen have landed.
    DWORD written = 0;
    while (written < 50 && WaitForSingleObject(writer.hProcess, 0) == WAIT_TIMEOUT) {
        EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &written,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
    EXPECT_TRUE(TerminateProcess(writer.hProcess, 9));
    WaitForSingleObject(writer.hProcess, INFINITE);
    CloseHandle(writer.hThread);
    CloseHandle(writer.hProcess);

    ASSERT_EQ(setDword(key.get(), L"after", 7), ERROR_SUCCESS);
    // The killed writer's values, then the one written after it.
    std::vector<std::wstring> names = valueNamesInOrder(key.get());
    ASSERT_GE(names.size(), 51u);
    EXPECT_EQ(names.back(), L"after");
    for (DWORD i = 0; i + 1 < names.size(); ++i) {
        EXPECT_EQ(names[i], L"k" + std::to_wstring(i));
        Read read = readValue(key.get(), names[i].c_str());
        ASSERT_EQ(read.status, ERROR_SUCCESS) << i;
        ASSERT_EQ(read.data.size(), sizeof(DWORD)) << i;
        DWORD value = 0;
        std::memcpy(&value, read.data.data(), sizeof value);
        EXPECT_EQ(value, i);
    }
}

} // namespace
