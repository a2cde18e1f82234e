// CoCreateInstance of a local server: the program of LocalServer32 is started with "-Embedding", and the
// creator goes on once the server announces its class, or fails once the server ends without doing so.
#include "com_helpers.h"
#include "local_server_class.h"

#include "wincompat/notificationactivationcallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using tova::test::ApartmentScope;

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override { tova::test::unregisterClass(comtest::kLocalServerClass); }
    void TearDown() override { tova::test::unregisterClass(comtest::kLocalServerClass); }

    // Registers the test server started in `mode` (programs/com_local_server.cpp) as the class's server.
    static void registerServer(const std::wstring& mode) {
        const auto program = std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "com_local_server";
        ASSERT_EQ(tova::test::registerLocalServer(HKEY_CURRENT_USER, comtest::kLocalServerClass,
                                                  L"\"" + wincompat::toWindowsPath(program) + L"\" " + mode),
                  ERROR_SUCCESS);
    }
    static HRESULT create(INotificationActivationCallback** callback) {
        return CoCreateInstance(comtest::kLocalServerClass, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_INotificationActivationCallback, reinterpret_cast<void**>(callback));
    }
};

TEST_F(LocalServerTest, AStartedServerMakesTheObjectOnceItAnnouncesItsClass) {
    ApartmentScope apartment;
    for (const wchar_t* mode : {L"serve", L"suspended"}) {
        SCOPED_TRACE(wincompat::toUtf8(mode));
        registerServer(mode);
        INotificationActivationCallback* callback = nullptr;
        ASSERT_EQ(create(&callback), S_OK);
        ASSERT_NE(callback, nullptr);
        EXPECT_EQ(callback->Activate(L"App", L"launch", nullptr, 0), S_OK);
        callback->Release();
    }
}

// Each creator waits for a class announced by any server; with one server started per creator and each
// serving one object, every creator gets one.
TEST_F(LocalServerTest, CreatorsStartingServersAtTheSameTimeEachGetAnObject) {
    registerServer(L"serve");
    constexpr int kCreators = 4;
    std::vector<INotificationActivationCallback*> callbacks(kCreators, nullptr);
    std::vector<HRESULT> results(kCreators, E_UNEXPECTED);
    std::vector<std::thread> creators;
    for (int i = 0; i < kCreators; ++i)
        creators.emplace_back([&, i] {
            ApartmentScope apartment;
            results[i] = create(&callbacks[i]);
        });
    for (auto& creator : creators)
        creator.join();
    // Released only now: a server ends once its object is released, and a creator whose own server has
    // ended (serving another creator) gives up.
    for (int i = 0; i < kCreators; ++i) {
        EXPECT_EQ(results[i], S_OK) << i;
        if (callbacks[i] != nullptr) {
            EXPECT_EQ(callbacks[i]->Activate(L"App", L"launch", nullptr, 0), S_OK);
            callbacks[i]->Release();
        }
    }
}

// A server that ends without announcing the class, or a program that cannot be started, fails the
// creation; a server's end is noticed when it happens, well before the 30 s that a server has to announce.
TEST_F(LocalServerTest, AServerThatEndsWithoutAnnouncingTheClassFailsTheCreationAtItsEnd) {
    ApartmentScope apartment;
    registerServer(L"quit");
    INotificationActivationCallback* callback = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(create(&callback), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(callback, nullptr);

    ASSERT_EQ(tova::test::registerLocalServer(HKEY_CURRENT_USER, comtest::kLocalServerClass,
                                              L"C:\\Program Files\\Nobody\\missing.exe"),
              ERROR_SUCCESS);
    EXPECT_EQ(create(&callback), CO_E_SERVER_EXEC_FAILURE);
}

} // namespace
