// Concurrent first calls create one logger, built once with the identity set before.
#include "foundation/Logging/Log.h"
#include "foundation/Logging/LogBuilder.h"
#include "foundation/Logging/LoggingParameters.h"
#include "foundation/Logging/OwnModule.h"
#include "logging/RecordingLogBackEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using tova::test::RecordingLogBackEnd;
using tova::test::RecordingLogState;

class CountingBuilder : public ETWLogging::CLogBuilderIf_ex {
public:
    bool Build(const wchar_t*, HMODULE, const wchar_t*, int, std::unique_ptr<ETWLogging::CLoggingIf>&,
               Tembra::CRegKey*) override {
        ++builds;
        return false;
    }
    bool BuildEx(const wchar_t* application, const wchar_t* group, HMODULE module, const wchar_t* host,
                 int override, std::unique_ptr<ETWLogging::CLoggingIf>& out, Tembra::CRegKey*) override {
        ++builds;
        this->application = application != nullptr ? application : L"<null>";
        this->group = group != nullptr ? group : L"<null>";
        this->module = module;
        this->host = host != nullptr ? host : L"<null>";
        this->override = override;
        // Slow enough that the other threads arrive while the logger is being made.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        out = std::make_unique<RecordingLogBackEnd>(state);
        return true;
    }

    std::atomic<int> builds{0};
    std::wstring application, group, host;
    HMODULE module = nullptr;
    int override = -1;
    std::shared_ptr<RecordingLogState> state = std::make_shared<RecordingLogState>();
};

TEST(ConcurrentCreation, FirstCallsFromManyThreadsCreateOneLogger) {
    auto builder = std::make_shared<CountingBuilder>();
    ETWLogging::setLogBuilder(builder);
    ETWLogging::setLoggingParameters(L"App", L"Group", nullptr, nullptr, 1);

    constexpr int threadCount = 8;
    std::vector<ETWLogging::LogManager*> seen(threadCount);
    std::vector<char> enabled(threadCount); // not vector<bool>: each thread writes its own element
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            // The guarded call of every log statement creates the logger and waits for it.
            enabled[i] = ETWLogging::isLevelEnabled(ETWLogging::LOG_LEVEL_ERROR);
            seen[i] = ETWLogging::LogManager::getInstance();
            TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"thread %lu", static_cast<DWORD>(i));
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(1, builder->builds);
    ASSERT_NE(nullptr, seen[0]);
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(seen[0], seen[i]);
        EXPECT_TRUE(enabled[i] != 0) << "thread " << i << " saw the logger before it was made";
    }
    EXPECT_EQ(static_cast<size_t>(threadCount), builder->state->records().size());

    EXPECT_EQ(L"App", builder->application);
    EXPECT_EQ(L"Group", builder->group);
    EXPECT_EQ(ETWLogging::getOwnModuleHandle(), builder->module);
    EXPECT_EQ(L"<null>", builder->host);
    EXPECT_EQ(1, builder->override);

    // Later parameters change nothing for the logger that exists.
    ETWLogging::setLoggingParameters(nullptr, L"Other", nullptr, nullptr, 0);
    EXPECT_EQ(seen[0], ETWLogging::LogManager::getInstance());
    EXPECT_EQ(1, builder->builds);
}

} // namespace
