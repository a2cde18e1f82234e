// The property store: persistent properties outlive the store, volatile ones do not; names are data.
#include "settingsmgr/property_store.h"

#include "test_machine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using settingsmgr::PropertyStore;

class PropertyStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file =
        tova::test::testMachineRoot() /
        ("store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db");
    std::unique_ptr<PropertyStore> store = std::make_unique<PropertyStore>(file);

    void reopen() {
        store.reset();
        store = std::make_unique<PropertyStore>(file);
    }
};

TEST_F(PropertyStoreTest, PersistentPropertiesOutliveTheStoreAndVolatileOnesDoNot) {
    store->set(L"productid", L"pyx", false);
    store->set(L"TOVA/1/Hit.Label.3", L"1", true);
    EXPECT_EQ(store->get(L"productid"), L"pyx");
    EXPECT_EQ(store->get(L"TOVA/1/Hit.Label.3"), L"1");
    reopen();
    EXPECT_EQ(store->get(L"productid"), L"pyx");
    EXPECT_EQ(store->get(L"TOVA/1/Hit.Label.3"), std::nullopt);
}

// What a store has written stays written when its process dies without closing anything: set and
// removed values alike, seen by a store opened afterwards.
TEST_F(PropertyStoreTest, CommittedWritesOutliveACrashOfTheirProcess) {
    store->set(L"removed", L"before", false);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        PropertyStore writer(file);
        writer.set(L"productid", L"pyx", false);
        writer.set(L"n", L"second", false);
        writer.remove(L"removed");
        kill(getpid(), SIGKILL);
        _exit(1); // never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    reopen();
    EXPECT_EQ(store->get(L"productid"), L"pyx");
    EXPECT_EQ(store->get(L"n"), L"second");
    EXPECT_EQ(store->get(L"removed"), std::nullopt);
}

TEST_F(PropertyStoreTest, ANameLivesInOnePlace) {
    store->set(L"n", L"persistent", false);
    store->set(L"n", L"volatile", true);
    EXPECT_EQ(store->get(L"n"), L"volatile");
    reopen();
    EXPECT_EQ(store->get(L"n"), std::nullopt); // the volatile set replaced the persistent value
    store->set(L"n", L"volatile", true);
    store->set(L"n", L"persistent again", false);
    EXPECT_EQ(store->get(L"n"), L"persistent again");
    EXPECT_EQ(store->getByPrefix(L"n").size(), 1u);
    EXPECT_TRUE(store->remove(L"n"));
    EXPECT_FALSE(store->remove(L"n"));
    EXPECT_EQ(store->get(L"n"), std::nullopt);
}

TEST_F(PropertyStoreTest, NamesAreComparedExactlyAndCarriedAsData) {
    const std::vector<std::wstring> names = {
        L"AppUserModelId",
        L"appusermodelid",
        L"'; DROP TABLE properties; --",
        L"a%",
        L"a_",
        L"a\\b",
        L"\x00E9t\x00E9",
        L"\U0001F600",
        std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x",
    };
    for (std::size_t i = 0; i < names.size(); ++i)
        store->set(names[i], L"value " + std::to_wstring(i), false);
    reopen();
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(store->get(names[i]), L"value " + std::to_wstring(i)) << i;
    EXPECT_EQ(store->get(L"APPUSERMODELID"), std::nullopt);
}

TEST_F(PropertyStoreTest, PrefixesMatchTheBeginningOfNamesLiterally) {
    store->set(L"session.1", L"a", false);
    store->set(L"session.2", L"b", true);
    store->set(L"sessionX3", L"c", false);
    store->set(L"Session.4", L"d", false);
    store->set(L"a%b", L"e", false);
    store->set(L"axb", L"f", false);

    EXPECT_EQ(store->getByPrefix(L"session."),
              (std::vector<PropertyStore::Entry>{{L"session.1", L"a"}, {L"session.2", L"b"}}));
    EXPECT_EQ(store->getByPrefix(L"a%"), (std::vector<PropertyStore::Entry>{{L"a%b", L"e"}}));
    EXPECT_EQ(store->getByPrefix(L"a_"), std::vector<PropertyStore::Entry>{});
    EXPECT_EQ(store->getByPrefix(L"nothing"), std::vector<PropertyStore::Entry>{});

    EXPECT_EQ(store->removeByPrefix(L"session."), (std::vector<std::wstring>{L"session.1", L"session.2"}));
    EXPECT_EQ(store->removeByPrefix(L"session."), std::vector<std::wstring>{});
    EXPECT_EQ(store->get(L"sessionX3"), L"c");
    EXPECT_EQ(store->get(L"Session.4"), L"d");
}

} // namespace
