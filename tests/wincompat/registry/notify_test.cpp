// Change notification: the event is set for the changes the filter names, on the key or its subtree,
// by this process or another, and when the handle closes or the key goes.
#include "registry_helpers.h"

#include <atomic>

namespace {

using namespace tova::test;

constexpr DWORD kAll = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET |
                       REG_NOTIFY_CHANGE_SECURITY;
constexpr DWORD kDeadlineMs = 30000;

struct Watched {
    HKEY key = nullptr;
    HANDLE event = nullptr;

    Watched(const std::wstring& path, BOOL subtree, DWORD filter) {
        key = openKey(HKEY_LOCAL_MACHINE, path, KEY_READ);
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        EXPECT_EQ(RegNotifyChangeKeyValue(key, subtree, filter, event, TRUE), ERROR_SUCCESS);
    }
    ~Watched() {
        RegCloseKey(key);
        CloseHandle(event);
    }
    bool signalled(DWORD milliseconds = kDeadlineMs) const {
        return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
    }
};

void createKey(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The watcher weighs every watch against the same change at once, so once one watch of a pair has fired
// for a change, the other has been weighed against it too.
TEST(RegNotifyChangeKeyValue, ValueChangeFromAnotherThreadReachesOnlyThatKey) {
    ScratchKey key;
    createKey(HKEY_LOCAL_MACHINE, key.sub(L"A"));
    createKey(HKEY_LOCAL_MACHINE, key.sub(L"B"));
    Watched a(key.sub(L"A"), FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    Watched b(key.sub(L"B"), FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    EXPECT_FALSE(a.signalled(0));

    std::thread writer([&] {
        HKEY target = openKey(HKEY_LOCAL_MACHINE, key.sub(L"A"), KEY_SET_VALUE);
        EXPECT_EQ(setDword(target, L"Changed", 1), ERROR_SUCCESS);
        RegCloseKey(target);
    });
    EXPECT_TRUE(a.signalled());
    writer.join();
    EXPECT_FALSE(b.signalled(0));
}

TEST(RegNotifyChangeKeyValue, SubtreeWatchSeesDescendantsAndFilterSelectsKinds) {
    ScratchKey key;
    createKey(HKEY_LOCAL_MACHINE, key.sub(L"Deep\\Er"));
    Watched subtree(key.path(), TRUE, REG_NOTIFY_CHANGE_LAST_SET);
    Watched flat(key.path(), FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    Watched names(key.path(), FALSE, REG_NOTIFY_CHANGE_NAME);

    HKEY deep = openKey(HKEY_LOCAL_MACHINE, key.sub(L"Deep\\Er"), KEY_SET_VALUE);
    ASSERT_EQ(setDword(deep, L"x", 1), ERROR_SUCCESS);
    RegCloseKey(deep);
    EXPECT_TRUE(subtree.signalled());
    EXPECT_FALSE(flat.signalled(0));
    EXPECT_FALSE(names.signalled(0));

    createKey(HKEY_LOCAL_MACHINE, key.sub(L"NewChild"));
    EXPECT_TRUE(names.signalled());
    EXPECT_FALSE(flat.signalled(0));
}

TEST(RegNotifyChangeKeyValue, FiresOnceAndMustBeAskedAgain) {
    ScratchKey key;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr); // auto-reset
    ASSERT_EQ(RegNotifyChangeKeyValue(key.get(), FALSE, kAll, event, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), L"one", 1), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, kDeadlineMs), WAIT_OBJECT_0);
    ASSERT_EQ(setDword(key.get(), L"two", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegNotifyChangeKeyValue(key.get(), FALSE, kAll, event, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), L"three", 3), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, kDeadlineMs), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST(RegNotifyChangeKeyValue, ClosingTheHandleOrDeletingTheKeySignals) {
    ScratchKey key;
    createKey(HKEY_LOCAL_MACHINE, key.sub(L"Closed"));
    createKey(HKEY_LOCAL_MACHINE, key.sub(L"Deleted"));
    HKEY closed = openKey(HKEY_LOCAL_MACHINE, key.sub(L"Closed"), KEY_NOTIFY);
    HANDLE closedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(RegNotifyChangeKeyValue(closed, TRUE, kAll, closedEvent, TRUE), ERROR_SUCCESS);
    RegCloseKey(closed);
    EXPECT_EQ(WaitForSingleObject(closedEvent, 0), WAIT_OBJECT_0);
    CloseHandle(closedEvent);

    Watched deleted(key.sub(L"Deleted"), FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_EQ(RegDeleteKeyW(key.get(), L"Deleted"), ERROR_SUCCESS);
    EXPECT_TRUE(deleted.signalled());
}

TEST(RegNotifyChangeKeyValue, SecurityChangeSignalsTheSecurityFilter) {
    ScratchKey key;
    Watched watched(key.path(), FALSE, REG_NOTIFY_CHANGE_SECURITY);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    ASSERT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    EXPECT_TRUE(watched.signalled());
}

TEST(RegNotifyChangeKeyValue, SynchronousCallReturnsAfterTheChange) {
    ScratchKey key;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        HKEY watched = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_NOTIFY);
        EXPECT_EQ(RegNotifyChangeKeyValue(watched, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE),
                  ERROR_SUCCESS);
        returned = true;
        RegCloseKey(watched);
    });
    // Keep changing until the waiter has seen a change after it registered.
    for (DWORD i = 0; !returned && i < 3000; ++i) {
        ASSERT_EQ(setDword(key.get(), L"tick", i), ERROR_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waiter.join();
    EXPECT_TRUE(returned);
}

TEST(RegNotifyChangeKeyValue, ChangeByAnotherProcessIsSeen) {
    ScratchKey key;
    Watched watched(key.path(), FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    EXPECT_EQ(runTool({L"set", L"HKLM", key.path(), L"FromChild", L"hello"}), 0u);
    EXPECT_TRUE(watched.signalled());
    EXPECT_EQ(readString(key.get(), L"FromChild"), L"hello");
}

TEST(RegNotifyChangeKeyValue, RejectsBadArguments) {
    ScratchKey key;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(RegNotifyChangeKeyValue(key.get(), FALSE, 0x100, event, TRUE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegNotifyChangeKeyValue(key.get(), FALSE, kAll, nullptr, TRUE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegNotifyChangeKeyValue(key.get(), FALSE, kAll, reinterpret_cast<HANDLE>(0x999), TRUE),
              ERROR_INVALID_HANDLE);
    HKEY noNotify = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_QUERY_VALUE);
    EXPECT_EQ(RegNotifyChangeKeyValue(noNotify, FALSE, kAll, event, TRUE), ERROR_ACCESS_DENIED);
    RegCloseKey(noNotify);
    CloseHandle(event);
}

} // namespace
