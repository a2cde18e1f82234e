// Command lines: the process's own (GetCommandLineW), splitting (CommandLineToArgvW) and quoting.
#include "internal/command_line.h"
#include "internal/process_state.h"

#include "wincompat/errors.h"
#include "wincompat/process.h"

#include <cstring>

namespace wincompat {
namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Reads the program name from the start of the line; returns the position after it and its blanks.
size_t readProgram(std::wstring_view line, std::wstring* program) {
    size_t i = 0;
    if (!line.empty() && line[0] == L'"') {
        size_t end = line.find(L'"', 1);
        size_t stop = end == std::wstring_view::npos ? line.size() : end;
        if (program)
            program->assign(line.substr(1, stop - 1));
        i = end == std::wstring_view::npos ? line.size() : end + 1;
    } else {
        while (i < line.size() && static_cast<unsigned>(line[i]) > 0x20)
            ++i;
        if (program)
            program->assign(line.substr(0, i));
    }
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return i;
}

// The arguments after the program name, from position i on. Two quotes inside a quoted part give one
// literal quote; the part then ends (CommandLineToArgvW) or stays open (the C runtime).
void splitArguments(std::wstring_view line, size_t i, bool doubledQuoteKeepsOpen,
                    std::vector<std::wstring>& args) {
    while (i < line.size()) {
        std::wstring arg;
        bool quoted = false;
        while (i < line.size()) {
            wchar_t c = line[i];
            if (!quoted && isBlank(c))
                break;
            if (c == L'\\') {
                size_t run = 0;
                while (i < line.size() && line[i] == L'\\') {
                    ++run;
                    ++i;
                }
                if (i < line.size() && line[i] == L'"') {
                    arg.append(run / 2, L'\\');
                    if (run % 2 == 1) {
                        arg.push_back(L'"');
                        ++i;
                    }
                } else {
                    arg.append(run, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg.push_back(L'"');
                    i += 2;
                    quoted = doubledQuoteKeepsOpen;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            arg.push_back(c);
            ++i;
        }
        args.push_back(std::move(arg));
        while (i < line.size() && isBlank(line[i]))
            ++i;
    }
}

// The C runtime's program name: quoted parts may stand anywhere in it and are dropped; it ends at the
// first blank outside them. Returns the position after it and its blanks.
size_t readRuntimeProgram(std::wstring_view line, std::wstring* program) {
    size_t i = 0;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (c == L'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c))
            break;
        if (program)
            program->push_back(c);
    }
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return i;
}

} // namespace

std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> args(1);
    splitArguments(line, readProgram(line, &args[0]), false, args);
    return args;
}

std::vector<std::wstring> splitRuntimeArguments(std::wstring_view line) {
    std::vector<std::wstring> args(1);
    splitArguments(line, readRuntimeProgram(line, &args[0]), true, args);
    return args;
}

std::wstring_view commandLineArguments(std::wstring_view line) {
    return line.substr(readRuntimeProgram(line, nullptr));
}

void appendQuotedArgument(std::wstring& out, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        out.append(arg);
        return;
    }
    out.push_back(L'"');
    for (size_t i = 0; i < arg.size(); ++i) {
        size_t run = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++run;
            ++i;
        }
        if (i == arg.size()) {
            out.append(run * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            out.append(run * 2 + 1, L'\\');
        } else {
            out.append(run, L'\\');
        }
        out.push_back(arg[i]);
    }
    out.push_back(L'"');
}

void appendQuotedProgram(std::wstring& out, std::wstring_view program) {
    bool needsQuotes = program.empty();
    for (wchar_t c : program)
        needsQuotes = needsQuotes || static_cast<unsigned>(c) <= 0x20;
    if (needsQuotes)
        out.push_back(L'"');
    out.append(program);
    if (needsQuotes)
        out.push_back(L'"');
}

} // namespace wincompat

LPWSTR WINAPI GetCommandLineW() {
    return const_cast<LPWSTR>(wincompat::processCommandLine().c_str());
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* argc) {
    if (commandLine == nullptr || argc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::wstring> args = *commandLine == L'\0'
                                         ? std::vector<std::wstring>{wincompat::programPath()}
                                         : wincompat::splitCommandLine(commandLine);
    // One block: the pointer array (with a closing null) followed by the texts.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const auto& arg : args)
        bytes += (arg.size() + 1) * sizeof(wchar_t);
    auto* block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
    if (block == nullptr)
        return nullptr;
    auto* text = reinterpret_cast<wchar_t*>(block + args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) {
        block[i] = text;
        std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(wchar_t));
        text += args[i].size() + 1;
    }
    block[args.size()] = nullptr;
    *argc = static_cast<int>(args.size());
    return block;
}
