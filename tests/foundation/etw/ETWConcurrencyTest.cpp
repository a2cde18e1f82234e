// The ETW back end from several threads: one registration whoever logs first, and log calls racing with a
// trace session's enable and disable requests.
#include "ETWTestBackEnd.h"
#include "EventRecordReader.h"

#include "wincompat/testing_etw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace tova::test;

constexpr int kThreads = 8;

// Runs body on kThreads threads released together.
template <class Body>
void onThreads(Body body) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            body(i);
        });
    go = true;
    for (auto& thread : threads)
        thread.join();
}

class ETWConcurrency : public ETWBackEndTest {};

TEST_F(ETWConcurrency, ConcurrentFirstCallsRegisterOnce) {
    api->registerResult = ERROR_ACCESS_DENIED;
    std::atomic<int> failures{0};
    onThreads([&](int) {
        if (backEnd->EnsureStarted() != 0)
            ++failures;
    });
    EXPECT_EQ(1u, api->registrations().size());
    EXPECT_EQ(1, failures.load()); // the one call that registered reports the failure
}

TEST_F(ETWConcurrency, LogCallsRaceWithEnableAndDisableRequests) {
    ASSERT_EQ(0u, backEnd->EnsureStarted());
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (int i = 0; !done; ++i) {
            enable(static_cast<TRACEHANDLE>(1 + i % 2), static_cast<UCHAR>(1 + i % 6));
            disable(static_cast<TRACEHANDLE>(1 + i % 2));
        }
    });
    onThreads([&](int thread) {
        for (unsigned i = 0; i < 200; ++i)
            backEnd->LogEx(1 + (i + thread) % 6, L"f.cpp", L"f", static_cast<int>(i), L"line %lu", i);
    });
    done = true;
    control.join();
    for (const CapturedEvent& event : api->events()) {
        DecodedRecord record;
        ASSERT_TRUE(decodeRecord(event.record, record));
        EXPECT_GE(event.header.Class.Level, 1);
        EXPECT_LE(event.header.Class.Level, 5);
    }
}

TEST(ETWConcurrencySystem, ThreadsLogThroughARealSessionWhileItIsEnabledAndDisabled) {
    const GUID provider = {0xE16CA450, 0x55CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
    std::filesystem::remove_all(wincompat::etw::etwFolder());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex");
    ETWLogging::CETWLogging backEnd;
    ASSERT_EQ(0u, backEnd.Initialize(L"TOVA", nullptr, nullptr, nullptr));
    std::atomic<bool> done{false};
    std::atomic<int> requests{0};
    std::thread control([&] {
        while (!done) {
            wincompat::testing::enableTraceProvider(L"Race", provider, 1, 0);
            wincompat::testing::disableTraceProvider(L"Race", provider);
            ++requests;
        }
    });
    onThreads([&](int thread) {
        for (unsigned i = 0; i < 100; ++i) {
            backEnd.EnsureStarted();
            backEnd.LogEx(4, L"f.cpp", L"f", thread, L"thread %d line %lu", thread, i);
        }
    });
    done = true;
    control.join();
    EXPECT_GT(requests.load(), 0);

    std::vector<wincompat::testing::TraceFileEvent> events;
    ASSERT_TRUE(wincompat::testing::readTraceFile(wincompat::testing::traceFilePath(L"Race"), events));
    for (const auto& event : events) {
        DecodedRecord record;
        ASSERT_TRUE(decodeRecord(event.fields.at(0).data, record));
        EXPECT_EQ(u"TOVA", record.group);
        EXPECT_EQ(4, event.header.Class.Level);
    }
}

} // namespace
