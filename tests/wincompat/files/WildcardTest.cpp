#include "internal/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Wildcard, MatchesAsFindFirstFileDoes) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
    } cases[] = {
        {L"*", L"a", true},
        {L"*", L".", true},
        {L"*", L"a.b.c", true},
        {L"*.*", L"noext", true},
        {L"*.*", L"..", true},
        {L"*.*", L"a.b.c", true},
        {L"*.txt", L"a.txt", true},
        {L"*.txt", L"A.TXT", true},
        {L"*.TXT", L"notes.txt", true},
        {L"*.txt", L"a.b.txt", true},
        {L"*.txt", L"a.txt.txt", true},
        {L"*.txt", L".txt", true},
        {L"*.txt", L"a.txt.bak", false},
        {L"*.txt", L"atxt", false},
        {L"*.txt", L"a.txtx", false},
        {L"a?.txt", L"ab.txt", true},
        {L"a?.txt", L"a.txt", true}, // "?" matches nothing before a dot
        {L"a?.txt", L"abc.txt", false},
        {L"???", L"abc", true},
        {L"???", L"ab", true}, // ... and nothing at the end
        {L"???", L"abcd", false},
        {L"*.", L"noext", true},
        {L"*.", L"has.ext", false},
        {L"name.*", L"name", true},
        {L"name.*", L"name.log", true},
        {L"name.*", L"names", false},
        {L"log*.ini", L"LOG.INI", true},
        {L"log*.ini", L"log-old.ini", true},
        {L"log*.ini", L"log.ini.bak", false},
        {L"*a*", L"bab", true},
        {L"*a*", L"bbb", false},
        {L"f\u00dcr*", L"f\u00fcr.txt", true},
        {L"Tova*000.log", L"TovaModule000.log", true},
        {L"Tova*000.log", L"TovaModule001.log", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wincompat::matchesWildcard(c.pattern, c.name), c.matches)
            << std::filesystem::path(c.pattern) << " vs " << std::filesystem::path(c.name);
}

} // namespace
