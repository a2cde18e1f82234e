// Several writers of one file at once, processes of one machine and threads of one process: every key
// that any of them wrote is there afterwards.
#include "profile_helpers.h"

#include <thread>

namespace {

using namespace tova::test;

// Every key prefix0 .. prefix<count - 1> has its value, in the section the writer put it in.
void expectAll(const ScratchIni& ini, const std::wstring& section, const std::wstring& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        const std::wstring key = prefix + std::to_wstring(i);
        const std::wstring target = i % 2 == 0 ? section : section + L"." + prefix;
        EXPECT_EQ(readString(target.c_str(), key.c_str(), ini.path(), L"missing"), std::to_wstring(i))
            << wincompat::toUtf8(key);
    }
}

TEST(ProfileConcurrency, TwoProcessesWritingDifferentKeysLoseNothing) {
    ScratchIni ini;
    constexpr int kCount = 150;
    DWORD first = 1, second = 1;
    std::thread a([&] { first = runWriter({ini.path(), L"Shared", L"a", std::to_wstring(kCount)}); });
    std::thread b([&] { second = runWriter({ini.path(), L"Shared", L"b", std::to_wstring(kCount)}); });
    a.join();
    b.join();
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    expectAll(ini, L"Shared", L"a", kCount);
    expectAll(ini, L"Shared", L"b", kCount);
}

TEST(ProfileConcurrency, ThreadsOfOneProcessLoseNothingAndReadersSeeWholeFiles) {
    ScratchIni ini;
    constexpr int kCount = 60;
    ASSERT_TRUE(WritePrivateProfileStringW(L"Fixed", L"Marker", L"here", ini.path()));
    std::vector<std::thread> writers;
    for (const wchar_t* prefix : {L"p", L"q", L"r"})
        writers.emplace_back([&ini, prefix] {
            for (int i = 0; i < kCount; ++i) {
                const std::wstring key = prefix + std::to_wstring(i);
                const std::wstring section = i % 2 == 0 ? L"Shared" : L"Shared." + std::wstring(prefix);
                EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(),
                                                       std::to_wstring(i).c_str(), ini.path()));
            }
        });
    // A reader meanwhile always finds the value that was there from the start.
    int misses = 0;
    for (int i = 0; i < 200; ++i)
        misses += readString(L"Fixed", L"Marker", ini.path()) != L"here";
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(misses, 0);
    for (const wchar_t* prefix : {L"p", L"q", L"r"})
        expectAll(ini, L"Shared", prefix, kCount);
}

} // namespace
