#include "messaging/message/Message.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Ostrel::Message;

// Every test runs in a process of its own, so these are the process's first calls of the factory.
TEST(DefaultPublisher, ConcurrentFirstCallsAgreeOnTheProgramsFileName) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring expected(path);
    expected = expected.substr(expected.rfind(L'\\') + 1);

    std::vector<std::wstring> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Message::create(L"n", L"", L"")->getPublisher(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::wstring& publisher : seen)
        EXPECT_EQ(publisher, expected);
}

} // namespace
