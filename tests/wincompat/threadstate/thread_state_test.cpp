// State kept per thread (last error, apartment) and the process-wide debug-output sink.
#include "wincompat/errors.h"
#include "wincompat/roapi.h"
#include "wincompat/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenByOther = 12345;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    });
    other.join();
    EXPECT_EQ(seenByOther, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(RoInitialize, CountsPerThread) {
    EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
    EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), RPC_E_CHANGED_MODE);

    HRESULT other = E_FAIL;
    std::thread thread([&] {
        other = RoInitialize(RO_INIT_SINGLETHREADED);
        RoUninitialize();
    });
    thread.join();
    EXPECT_EQ(other, S_OK);

    // The refused call was not counted: two uninitialisations leave the thread free to change mode.
    RoUninitialize();
    EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), RPC_E_CHANGED_MODE);
    RoUninitialize();
    EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK);
    RoUninitialize();
    RoUninitialize(); // one too many does nothing
    EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
    RoUninitialize();
}

TEST(DebugOutput, SinkKeepsEachCallInOrder) {
    wincompat::testing::takeDebugOutput();
    OutputDebugStringW(L"first line\n");
    OutputDebugStringA("narrow \xE2\x82\xAC\n");
    OutputDebugStringW(nullptr);
    auto lines = wincompat::testing::takeDebugOutput();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"first line\n");
    EXPECT_EQ(lines[1], L"narrow \u20AC\n");
    EXPECT_TRUE(wincompat::testing::takeDebugOutput().empty());
}

TEST(DebugOutput, ConcurrentWritersLoseNothing) {
    wincompat::testing::takeDebugOutput();
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                OutputDebugStringW((std::to_wstring(t) + L":" + std::to_wstring(i)).c_str());
        });
    for (auto& thread : threads)
        thread.join();
    auto lines = wincompat::testing::takeDebugOutput();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Each writer's lines keep their order.
    for (int t = 0; t < kThreads; ++t) {
        int expected = 0;
        std::wstring prefix = std::to_wstring(t) + L":";
        for (const auto& line : lines) {
            if (line.rfind(prefix, 0) == 0) {
                EXPECT_EQ(line, prefix + std::to_wstring(expected++));
            }
        }
        EXPECT_EQ(expected, kLines);
    }
}

} // namespace
