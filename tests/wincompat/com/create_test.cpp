// CoCreateInstance of in-process servers registered under HKEY_CLASSES_ROOT\CLSID.
#include "com_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using comtest::ITestValue;
using tova::test::ApartmentScope;

class CoCreateInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { tova::test::unregisterClass(comtest::kTestValueClass); }
    void TearDown() override { tova::test::unregisterClass(comtest::kTestValueClass); }

    static std::wstring serverPath(const std::string& fileName) {
        return wincompat::toWindowsPath(tova::test::comTestLibrary(fileName));
    }
    static void registerServer(HKEY hive, const std::string& fileName = "ComTestServer.dll") {
        ASSERT_EQ(tova::test::registerInprocServer(hive, comtest::kTestValueClass, serverPath(fileName)),
                  ERROR_SUCCESS);
    }
    static HRESULT create(DWORD context, ITestValue** value, REFIID riid = comtest::IID_ITestValue) {
        return CoCreateInstance(comtest::kTestValueClass, nullptr, context, riid,
                                reinterpret_cast<void**>(value));
    }
    static LONG liveObjects() {
        HMODULE module = GetModuleHandleW(serverPath("ComTestServer.dll").c_str());
        if (module == nullptr)
            return -1;
        auto count = reinterpret_cast<comtest::LiveObjectsFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "TestServerLiveObjects")));
        return count ? count() : -1;
    }
};

TEST_F(CoCreateInstanceTest, MakesAnObjectOfTheRegisteredServer) {
    registerServer(HKEY_LOCAL_MACHINE);
    ApartmentScope apartment;
    for (DWORD context : {DWORD{CLSCTX_ALL}, DWORD{CLSCTX_INPROC_SERVER}, DWORD{CLSCTX_SERVER}}) {
        ITestValue* value = nullptr;
        ASSERT_EQ(create(context, &value), S_OK) << context;
        ASSERT_NE(value, nullptr);
        LONG answer = 0;
        EXPECT_EQ(value->GetValue(&answer), S_OK);
        EXPECT_EQ(answer, 42);
        EXPECT_EQ(liveObjects(), 1);
        value->Release();
        EXPECT_EQ(liveObjects(), 0);
    }
}

TEST_F(CoCreateInstanceTest, EachCallMakesANewObjectFromOneLoadedLibrary) {
    registerServer(HKEY_LOCAL_MACHINE);
    ApartmentScope apartment;
    ITestValue* first = nullptr;
    ITestValue* second = nullptr;
    ASSERT_EQ(create(CLSCTX_ALL, &first), S_OK);
    ASSERT_EQ(create(CLSCTX_ALL, &second), S_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(liveObjects(), 2);
    first->Release();
    second->Release();
    // The library stays loaded after its objects are gone.
    EXPECT_NE(GetModuleHandleW(serverPath("ComTestServer.dll").c_str()), nullptr);
}

TEST_F(CoCreateInstanceTest, TheUsersClassesAreSeenThroughClassesRoot) {
    registerServer(HKEY_CURRENT_USER);
    ApartmentScope apartment;
    ITestValue* value = nullptr;
    ASSERT_EQ(create(CLSCTX_ALL, &value), S_OK);
    value->Release();
}

TEST_F(CoCreateInstanceTest, WithoutAnApartmentTheCallIsRefused) {
    registerServer(HKEY_LOCAL_MACHINE);
    ITestValue* value = reinterpret_cast<ITestValue*>(this);
    EXPECT_EQ(create(CLSCTX_ALL, &value), CO_E_NOTINITIALIZED);
    EXPECT_EQ(value, nullptr);

    // Leaving the apartment ends the thread's right to create objects.
    { ApartmentScope apartment; }
    EXPECT_EQ(create(CLSCTX_ALL, &value), CO_E_NOTINITIALIZED);
}

TEST_F(CoCreateInstanceTest, AnyApartmentKindWorks) {
    registerServer(HKEY_LOCAL_MACHINE);
    HRESULT fromSingleThreaded = E_FAIL;
    std::thread([&] {
        ApartmentScope apartment(COINIT_APARTMENTTHREADED);
        ITestValue* value = nullptr;
        fromSingleThreaded = create(CLSCTX_ALL, &value);
        if (value)
            value->Release();
    }).join();
    EXPECT_EQ(fromSingleThreaded, S_OK);

    ASSERT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
    ITestValue* value = nullptr;
    EXPECT_EQ(create(CLSCTX_ALL, &value), S_OK);
    if (value)
        value->Release();
    RoUninitialize();
}

TEST_F(CoCreateInstanceTest, AnUnregisteredClassIsReported) {
    ApartmentScope apartment;
    ITestValue* value = nullptr;
    EXPECT_EQ(create(CLSCTX_ALL, &value), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(value, nullptr);

    // A class key without InprocServer32 is no in-process server either.
    std::wstring subKey = L"Software\\Classes\\CLSID\\" + tova::test::guidText(comtest::kTestValueClass);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(create(CLSCTX_ALL, &value), REGDB_E_CLASSNOTREG);
}

TEST_F(CoCreateInstanceTest, OnlyInProcessContextsReachAnInProcessServer) {
    registerServer(HKEY_LOCAL_MACHINE);
    ApartmentScope apartment;
    ITestValue* value = nullptr;
    EXPECT_EQ(create(CLSCTX_LOCAL_SERVER, &value), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(value, nullptr);
}

TEST_F(CoCreateInstanceTest, ServerFailuresComeBackAsTheirResults) {
    ApartmentScope apartment;
    ITestValue* value = nullptr;

    registerServer(HKEY_LOCAL_MACHINE, "Missing.dll");
    EXPECT_EQ(create(CLSCTX_ALL, &value), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));

    registerServer(HKEY_LOCAL_MACHINE, "NoEntry.dll");
    EXPECT_EQ(create(CLSCTX_ALL, &value), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));

    // The server's own answers: an interface it lacks, and aggregation it refuses.
    registerServer(HKEY_LOCAL_MACHINE);
    const IID other = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(create(CLSCTX_ALL, &value, other), E_NOINTERFACE);
    EXPECT_EQ(value, nullptr);
    IUnknown* outer = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(CoCreateInstance(comtest::kTestValueClass, outer, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&value)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(liveObjects(), 0);
}

TEST_F(CoCreateInstanceTest, ANullResultPointerIsRefused) {
    registerServer(HKEY_LOCAL_MACHINE);
    ApartmentScope apartment;
    EXPECT_EQ(CoCreateInstance(comtest::kTestValueClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
              E_POINTER);
}

TEST_F(CoCreateInstanceTest, ThreadsCreateAtTheSameTime) {
    registerServer(HKEY_LOCAL_MACHINE);
    constexpr int kThreads = 8;
    HRESULT results[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&results, i] {
            ApartmentScope apartment;
            ITestValue* value = nullptr;
            results[i] = create(CLSCTX_ALL, &value);
            if (value)
                value->Release();
        });
    for (auto& thread : threads)
        thread.join();
    for (HRESULT result : results)
        EXPECT_EQ(result, S_OK);
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace
