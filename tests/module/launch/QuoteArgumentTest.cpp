// One argument quoted by the Windows argument rules: the exact text, and the round trip through the
// platform's own argument parsing.
#include "module/Common/ToastManager.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ostrel::ToastManager;

std::wstring quoted(const std::wstring& argument) {
    std::wstring line;
    ToastManager::quoteCommandLineArgument(argument, line);
    return line;
}

// The arguments after the program name, as a Windows program reads its command line.
std::vector<std::wstring> parse(const std::wstring& commandLine) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; argv != nullptr && i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

TEST(QuoteCommandLineArgument, QuotesByTheWindowsRules) {
    struct Case {
        std::wstring argument;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {L"", LR"("")"},
        {L"plain", LR"("plain")"},
        {L"two words\tand a tab", L"\"two words\tand a tab\""},
        {LR"(say "hi")", LR"("say \"hi\"")"},
        {LR"(a\b\\c)", LR"("a\b\\c")"}, // backslashes before other characters stay
        {LR"(end\)", LR"("end\\")"},    // doubled before the closing quote
        {LR"(end\\)", LR"("end\\\\")"},
        {LR"(x\"y)", LR"("x\\\"y")"}, // n backslashes before a quote: 2n+1
        {LR"(x\\"y)", LR"("x\\\\\"y")"},
        {LR"(\)", LR"("\\")"},
        {LR"(")", LR"("\"")"},
        {LR"(C:\Program Files\Common Files\)", LR"("C:\Program Files\Common Files\\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoted(c.argument), c.expected) << c.argument;
}

TEST(QuoteCommandLineArgument, AppendsToWhatIsThere) {
    std::wstring line = L"prog ";
    ToastManager::quoteCommandLineArgument(L"a b", line);
    EXPECT_EQ(line, L"prog \"a b\"");
}

TEST(QuoteCommandLineArgument, TheParsedArgumentIsTheOriginalText) {
    const std::vector<std::wstring> arguments = {
        L"",
        LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":"<toast launch=\"{\\\"a\\\":1}\"/>"}})",
        LR"(trailing\\)",
        LR"(\\server\share\ "quoted" \\"x\\\")",
        L"\u00e9t\u00e9 \U0001F600 tab\tnewline\n",
        LR"("")",
    };
    for (const std::wstring& argument : arguments) {
        std::wstring line;
        ToastManager::quoteCommandLineArgument(
            LR"(C:\Program Files\Common Files\Varnex\TovaModule\TovaNotifications.exe)", line);
        line += L" ";
        ToastManager::quoteCommandLineArgument(argument, line);
        EXPECT_EQ(parse(line), std::vector<std::wstring>{argument}) << line;
    }
}

} // namespace
