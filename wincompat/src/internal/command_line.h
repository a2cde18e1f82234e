// Windows command lines: splitting with the rules of CommandLineToArgvW and of the C runtime, and quoting one
// argument so that those rules give it back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wincompat {

// The program name and the arguments of a command line. The program name ends at the next quote when the
// line starts with one, else at the first character up to U+0020; no escapes apply to it. Each later
// argument follows the backslash and quote rules: 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted part, 2n+1 give n backslashes and a literal quote, other backslashes are
// literal, and two quotes inside a quoted part give one literal quote and end the part. Blanks (space and
// tab) outside quoted parts separate arguments. An empty line gives one empty program name.
std::vector<std::wstring> splitCommandLine(std::wstring_view commandLine);

// The program's own arguments (wmain's argv) by the C runtime's rules, which differ from splitCommandLine
// in two places: quoted parts may stand anywhere in the program name (the quotes are dropped and blanks
// inside them do not end it; no backslash rules apply there), and two quotes inside a quoted part give one
// literal quote and the part stays open. An empty line gives one empty program name.
std::vector<std::wstring> splitRuntimeArguments(std::wstring_view commandLine);

// What follows the program name, read by the C runtime's rule above, and the blanks after it (the text
// wWinMain receives).
std::wstring_view commandLineArguments(std::wstring_view commandLine);

// Appends `argument` so that splitCommandLine reads it back as one argument: unchanged when it holds no
// blank, tab, line break or quote and is not empty, else quoted with the backslashes before quotes (and
// before the closing quote) doubled.
void appendQuotedArgument(std::wstring& commandLine, std::wstring_view argument);

// Appends a program name so that splitCommandLine reads it back: in quotes when it is empty or holds a
// character up to U+0020 (a program name cannot carry a quote through the program-name rule).
void appendQuotedProgram(std::wstring& commandLine, std::wstring_view program);

} // namespace wincompat
