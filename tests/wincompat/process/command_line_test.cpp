// Command lines: CommandLineToArgvW's rules, quoting that they undo, and the arguments part for wWinMain.
#include "internal/command_line.h"
#include "process_helpers.h"
#include "wincompat/testing.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::wstring>;

Args toArgs(LPCWSTR line) {
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(line, &count);
    EXPECT_NE(argv, nullptr);
    if (argv == nullptr)
        return {};
    Args result(argv, argv + count);
    EXPECT_EQ(argv[count], nullptr);
    EXPECT_EQ(LocalFree(argv), nullptr);
    return result;
}

struct SplitCase {
    const wchar_t* line;
    Args expected;
};

TEST(CommandLineToArgvW, FollowsTheWindowsRules) {
    const SplitCase cases[] = {
        // Arguments after the program name.
        {LR"(prog "abc" d e)", {L"prog", L"abc", L"d", L"e"}},
        {LR"(prog a\\b d"e f"g h)", {L"prog", LR"(a\\b)", L"de fg", L"h"}},
        {LR"(prog a\\\"b c d)", {L"prog", LR"(a\"b)", L"c", L"d"}},
        {LR"(prog a\\\\"b c" d e)", {L"prog", LR"(a\\b c)", L"d", L"e"}},
        {LR"(prog a\ \\ \\\)", {L"prog", LR"(a\)", LR"(\\)", LR"(\\\)"}},
        {LR"(prog "a\\")", {L"prog", LR"(a\)"}},
        // Two quotes inside a quoted part: one literal quote, and the part ends.
        {LR"(prog a"b"" c d)", {L"prog", LR"(ab")", L"c", L"d"}},
        {LR"(prog """")", {L"prog", LR"(")"}},
        {LR"(prog a""b)", {L"prog", L"ab"}},
        {LR"(prog "" ")", {L"prog", L"", L""}},
        {L"prog\ta\t\tb   ", {L"prog", L"a", L"b"}},
        {L"prog", {L"prog"}},
        // The program name: quotes delimit it, backslashes are plain, an unquoted name keeps its quotes.
        {LR"("C:\Program Files\x.exe" -Embedding)", {LR"(C:\Program Files\x.exe)", L"-Embedding"}},
        {LR"("C:\dir\"rest)", {LR"(C:\dir\)", L"rest"}},
        {LR"(C:\dir\x.exe"quoted" a)", {LR"(C:\dir\x.exe"quoted")", L"a"}},
        {LR"("a b"c d)", {L"a b", L"c", L"d"}},
        {LR"("unterminated program)", {L"unterminated program"}},
        {L"  leading", {L"", L"leading"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toArgs(c.line), c.expected) << "line: " << wincompat::toUtf8(c.line);
}

TEST(RuntimeArguments, FollowTheCRuntimeRules) {
    const SplitCase cases[] = {
        // The program name: quoted parts anywhere, their quotes dropped, blanks inside them kept.
        {LR"("C:\Program Files"\App\app.exe x)", {LR"(C:\Program Files\App\app.exe)", L"x"}},
        {LR"("C:\Program Files\App\app.exe" x)", {LR"(C:\Program Files\App\app.exe)", L"x"}},
        {LR"(C:\dir\x.exe"quoted" a)", {LR"(C:\dir\x.exequoted)", L"a"}},
        {LR"(C:\"a b"\x.exe)", {LR"(C:\a b\x.exe)"}},
        {LR"("C:\dir\"rest)", {LR"(C:\dir\rest)"}}, // no backslash rules in the name
        {LR"("unterminated program)", {L"unterminated program"}},
        {L"prog\ta", {L"prog", L"a"}},
        {L"  leading", {L"", L"leading"}},
        // Two quotes inside a quoted part: one literal quote, and the part stays open.
        {LR"(prog a"b"" c d)", {L"prog", LR"(ab" c d)"}},
        {LR"(prog "a""b" c)", {L"prog", LR"(a"b)", L"c"}},
        {LR"(prog """")", {L"prog", LR"(")"}},
        {LR"(prog """ x")", {L"prog", LR"(" x)"}},
        {LR"(prog a""b)", {L"prog", L"ab"}}, // outside a quoted part: opened and closed
        {LR"(prog "" ")", {L"prog", L"", L""}},
        {LR"(prog "open ended)", {L"prog", L"open ended"}},
        // The backslash rules are those of CommandLineToArgvW.
        {LR"(prog a\\b d"e f"g h)", {L"prog", LR"(a\\b)", L"de fg", L"h"}},
        {LR"(prog a\\\"b c d)", {L"prog", LR"(a\"b)", L"c", L"d"}},
        {LR"(prog a\\\\"b c" d e)", {L"prog", LR"(a\\b c)", L"d", L"e"}},
        {LR"(prog "a\\")", {L"prog", LR"(a\)"}},
        {L"prog", {L"prog"}},
        {L"", {L""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wincompat::splitRuntimeArguments(c.line), c.expected)
            << "line: " << wincompat::toUtf8(c.line);
}

TEST(CommandLineToArgvW, EmptyLineGivesTheProgramPath) {
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(toArgs(L""), Args{path});
}

TEST(CommandLineToArgvW, RejectsMissingArguments) {
    int count = 0;
    SetLastError(0);
    EXPECT_EQ(CommandLineToArgvW(nullptr, &count), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CommandLineToArgvW(L"a b", nullptr), nullptr);
}

const std::wstring kTrickyArguments[] = {
    L"plain",
    L"two words",
    L"",
    LR"(quote"inside)",
    LR"("quoted")",
    LR"(back\slash)",
    LR"(trailing\)",
    LR"(trailing two\\)",
    LR"(a\"b)",
    LR"(a\\"b)",
    LR"(\\\")",
    LR"(")",
    LR"(\)",
    LR"(C:\Program Files\Common Files\)",
    L"tab\there",
    L"line\nbreak",
    L"a  b",
    L"Gr\u00fc\u00dfe \u2713 \U0001D11E",
    LR"({"viewer_type":"windows-action-center","xml":"<toast launch=\"a=b&amp;c=\\\"d\\\"\"/>"})",
};

TEST(CommandLineQuoting, SplittingUndoesBothQuotings) {
    std::wstring minimal = L"prog";
    std::wstring always = L"prog";
    for (const auto& argument : kTrickyArguments) {
        minimal.push_back(L' ');
        wincompat::appendQuotedArgument(minimal, argument);
        always += L" " + tova::test::quoted(argument);
    }
    Args expected{L"prog"};
    expected.insert(expected.end(), std::begin(kTrickyArguments), std::end(kTrickyArguments));
    EXPECT_EQ(wincompat::splitCommandLine(minimal), expected);
    EXPECT_EQ(wincompat::splitCommandLine(always), expected);
    EXPECT_EQ(wincompat::splitRuntimeArguments(minimal), expected);
    EXPECT_EQ(wincompat::splitRuntimeArguments(always), expected);
}

TEST(CommandLineQuoting, QuotesOnlyWhatNeedsIt) {
    std::wstring line;
    wincompat::appendQuotedArgument(line, L"simple\\path");
    EXPECT_EQ(line, L"simple\\path");
    line.clear();
    wincompat::appendQuotedProgram(line, LR"(C:\Program Files\x.exe)");
    EXPECT_EQ(line, LR"("C:\Program Files\x.exe")");
    line.clear();
    wincompat::appendQuotedProgram(line, LR"(C:\x.exe)");
    EXPECT_EQ(line, LR"(C:\x.exe)");
}

TEST(CommandLineArguments, SkipsTheProgramAndItsBlanks) {
    EXPECT_EQ(wincompat::commandLineArguments(LR"("C:\a b\x.exe"  -Embedding)"), L"-Embedding");
    EXPECT_EQ(wincompat::commandLineArguments(LR"(x.exe a "b c")"), LR"(a "b c")");
    EXPECT_EQ(wincompat::commandLineArguments(L"x.exe"), L"");
    // The program name by the C runtime's rule: a quoted part inside it does not end it.
    EXPECT_EQ(wincompat::commandLineArguments(LR"("C:\a b"\x.exe -Embedding)"), L"-Embedding");
}

TEST(GetCommandLineW, ProgramStartedFromAShellGetsItsArgumentsQuoted) {
    // This test program was started without a wincompat parent: its command line is built from its host
    // arguments, led by its own Windows path.
    std::wstring line = GetCommandLineW();
    Args args = wincompat::splitCommandLine(line);
    ASSERT_FALSE(args.empty());
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(args[0], path);
    EXPECT_EQ(args[0].rfind(L"Z:\\", 0), 0u);
}

} // namespace
