#include "FakeOSVersion.h"

#include "foundation/platform/OSInfoProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Tembra::internal::KernelVersion;
using Tembra::internal::OSVersion;
using tova::test::FakeOS;
using tova::test::FakeOSInfoImpl;
using tova::test::FakeOSInfoProxy;
using tova::test::FakeVersionAPI;

struct Probe {
    std::shared_ptr<FakeOS> os = std::make_shared<FakeOS>();
    std::shared_ptr<FakeOSInfoImpl> impl;
    std::unique_ptr<FakeOSInfoProxy> proxy;

    explicit Probe(std::function<bool(KernelVersion&)> read) {
        impl = std::make_shared<FakeOSInfoImpl>(std::move(read));
        proxy = std::make_unique<FakeOSInfoProxy>(FakeVersionAPI(os), impl);
    }
    static Probe kernel(KernelVersion version) {
        return Probe([version](KernelVersion& out) {
            out = version;
            return true;
        });
    }
};

struct NTCase {
    KernelVersion kernel;
    WORD machineServicePack;
    unsigned osId;
    unsigned platform;
    WORD servicePack;
    bool versionResult;
};

// This test process is a 64-bit one, so from 5.1 on the platform value is 1.
TEST(OSInfoProxy, MapsNTKernelVersionsToOSIdsPlatformsAndServicePacks) {
    const NTCase cases[] = {
        {{10, 0, 19045, 0}, 0, 11, 1, 0, true}, {{10, 7, 0, 0}, 0, 11, 1, 0, true},
        {{10, 0, 0, 0}, 2, 11, 1, 0, true}, // no service-pack probe from 6.2 on
        {{11, 0, 0, 0}, 0, 12, 1, 0, false},    {{7, 0, 0, 0}, 0, 12, 1, 0, false},
        {{6, 3, 9600, 0}, 0, 10, 1, 0, true},   {{6, 4, 0, 0}, 0, 10, 1, 0, true},
        {{6, 2, 9200, 0}, 0, 9, 1, 0, true},    {{6, 1, 7601, 0}, 1, 8, 1, 1, true},
        {{6, 1, 7600, 0}, 0, 8, 1, 0, true},    {{6, 0, 6002, 0}, 2, 7, 1, 2, true},
        {{5, 1, 2600, 0}, 3, 6, 1, 3, true},    {{5, 2, 3790, 0}, 1, 6, 1, 1, true},
        {{5, 0, 2195, 0}, 4, 4, 0, 4, true},    {{5, 0, 2195, 0}, 0, 4, 0, 0, true},
        {{4, 0, 1381, 0}, 6, 3, 0, 0, true},    {{3, 51, 0, 0}, 0, 3, 0, 0, true},
    };
    for (const NTCase& c : cases) {
        Probe probe = Probe::kernel(c.kernel);
        probe.os->servicePack = c.machineServicePack;
        SCOPED_TRACE(testing::Message()
                     << c.kernel[0] << "." << c.kernel[1] << " SP" << c.machineServicePack);

        EXPECT_EQ(probe.proxy->GetOSId(), c.osId);
        EXPECT_EQ(probe.proxy->GetPlatform(), c.platform);
        OSVersion version{};
        EXPECT_EQ(probe.proxy->GetVersion(version), c.versionResult);
        EXPECT_EQ(version.major, c.kernel[0]);
        EXPECT_EQ(version.minor, c.kernel[1]);
        EXPECT_EQ(version.servicePackMajor, c.servicePack);
        unsigned osId = 99, platform = 99;
        EXPECT_TRUE(probe.proxy->GetOSIdAndPlatform(osId, platform));
        EXPECT_EQ(osId, c.osId);
        EXPECT_EQ(platform, c.platform);
        KernelVersion kernel{};
        EXPECT_TRUE(probe.proxy->GetKernelFileVersion(kernel));
        EXPECT_EQ(kernel, c.kernel);
        EXPECT_EQ(probe.impl->reads, 1);
    }
}

TEST(OSInfoProxy, IdentifiesWindows9xByItsMinorVersion) {
    const std::pair<DWORD, unsigned> cases[] = {{0, 1}, {1, 2}, {10, 2}, {89, 2}, {90, 5}, {103, 5}};
    for (const auto& [minor, osId] : cases) {
        Probe probe = Probe::kernel({4, 10, 2222, 0});
        probe.os->platformId = VER_PLATFORM_WIN32_WINDOWS;
        probe.os->minor = minor;
        SCOPED_TRACE(minor);

        EXPECT_EQ(probe.proxy->GetOSId(), osId);
        EXPECT_EQ(probe.proxy->GetPlatform(), 0u);
        OSVersion version{};
        EXPECT_TRUE(probe.proxy->GetVersion(version));
        EXPECT_EQ(version.major, 4u);
        EXPECT_EQ(version.minor, minor);
        EXPECT_EQ(version.servicePackMajor, 0);
    }
}

TEST(OSInfoProxy, FindsEveryWindows9xMinorVersionExactly) {
    for (DWORD minor = 0; minor < 104; ++minor) {
        FakeOS os;
        os.platformId = VER_PLATFORM_WIN32_WINDOWS;
        os.minor = minor;
        FakeVersionAPI api(std::shared_ptr<FakeOS>(&os, [](FakeOS*) {}));
        DWORD found = 999;
        ASSERT_TRUE(Tembra::internal::FindWindows9xMinorVersion(
            [&api](LPOSVERSIONINFOEXW info, DWORD type, DWORDLONG mask) {
                return api.VerifyVersionInfo(info, type, mask);
            },
            found))
            << minor;
        EXPECT_EQ(found, minor);
    }
}

TEST(OSInfoProxy, AWindows9xMinorVersionBeyondTheSearchFailsTheProbeAndIsProbedAgain) {
    Probe probe = Probe::kernel({4, 0, 0, 0});
    probe.os->platformId = VER_PLATFORM_WIN32_WINDOWS;
    probe.os->minor = 104;
    probe.proxy->GetOSId();
    probe.proxy->GetOSId();
    EXPECT_EQ(probe.impl->reads, 2);
}

TEST(OSInfoProxy, APlatformThatIsNeither9xNorNTFailsTheProbe) {
    Probe probe = Probe::kernel({10, 0, 0, 0});
    probe.os->platformId = VER_PLATFORM_WIN32s;
    EXPECT_EQ(probe.proxy->GetOSId(), 0u);
    EXPECT_EQ(probe.proxy->GetPlatform(), 2u);
    OSVersion version{7, 7, 7};
    EXPECT_FALSE(probe.proxy->GetVersion(version));
    EXPECT_EQ(version.major, 0u);
    EXPECT_EQ(version.minor, 0u);
}

TEST(OSInfoProxy, AFailedProbeAnswersUnknownAndIsRetriedUntilOneSucceeds) {
    int attempt = 0;
    Probe probe([&attempt](KernelVersion& version) {
        if (++attempt == 1)
            return false;
        version = {10, 0, 19045, 0};
        return true;
    });

    EXPECT_EQ(probe.proxy->GetOSId(), 0u);
    EXPECT_EQ(probe.proxy->GetPlatform(), 1u) << "the second probe succeeded";
    EXPECT_EQ(probe.proxy->GetOSId(), 11u);
    KernelVersion kernel{};
    EXPECT_TRUE(probe.proxy->GetKernelFileVersion(kernel));
    EXPECT_EQ(kernel, (KernelVersion{10, 0, 19045, 0}));
    EXPECT_EQ(probe.impl->reads, 2) << "a successful probe is not repeated";
}

TEST(OSInfoProxy, AFailedProbeGivesZeroAndTwoThroughEveryQuery) {
    Probe probe([](KernelVersion&) { return false; });
    EXPECT_EQ(probe.proxy->GetOSId(), 0u);
    EXPECT_EQ(probe.proxy->GetPlatform(), 2u);
    unsigned osId = 99, platform = 99;
    EXPECT_FALSE(probe.proxy->GetOSIdAndPlatform(osId, platform));
    EXPECT_EQ(osId, 0u);
    EXPECT_EQ(platform, 2u);
    KernelVersion kernel{1, 2, 3, 4};
    EXPECT_FALSE(probe.proxy->GetKernelFileVersion(kernel));
    EXPECT_EQ(kernel, (KernelVersion{}));
    EXPECT_EQ(probe.impl->reads, 4);
}

TEST(OSInfoProxy, IsWindowsNTAndIsWow64DoNotProbe) {
    Probe probe = Probe::kernel({10, 0, 0, 0});
    EXPECT_TRUE(probe.proxy->IsWindowsNT());
    probe.os->platformId = VER_PLATFORM_WIN32_WINDOWS;
    EXPECT_FALSE(probe.proxy->IsWindowsNT());
    EXPECT_FALSE(probe.proxy->IsWow64()) << "a 64-bit process";
    EXPECT_EQ(probe.impl->reads, 0);
}

TEST(OSInfoProxy, ConcurrentFirstQueriesRunOneProbe) {
    std::mutex mutex;
    std::condition_variable changed;
    bool probing = false;
    bool release = false;
    Probe probe([&](KernelVersion& version) {
        std::unique_lock lock(mutex);
        probing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        version = {10, 0, 19045, 0};
        return true;
    });

    std::vector<unsigned> results(6, 0);
    std::vector<std::thread> threads;
    threads.emplace_back([&] { results[0] = probe.proxy->GetOSId(); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return probing; }));
    }
    // These queries find the probe running and wait for it.
    for (size_t i = 1; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = probe.proxy->GetOSId(); });
    std::this_thread::sleep_for(
        std::chrono::milliseconds(50)); // lets them reach the wait; not needed to pass
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(probe.impl->reads, 1);
    for (unsigned result : results)
        EXPECT_EQ(result, 11u);
}

} // namespace
