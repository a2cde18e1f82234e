// Facts about the running process that a parent hands to its child (or that apply by default to a
// program started from a shell): the exact command line, the session and the bitness (declared in the
// public testing header, which tests use to change them), and the channel through which the process's
// 32-bit exit code reaches its parent.
#pragma once

#include "wincompat/testing.h"
#include "wincompat/types.h"

#include <string>

namespace wincompat {

// Environment variables a wincompat parent sets for its child, besides the session and the bitness
// (wincompat/testing.h). CreateProcessW and CreateProcessAsUserW always set the command line (and the
// exit-code channel) for the child, whatever the parent's own environment holds.
inline constexpr const char* kEnvCommandLine = "WINCOMPAT_CMDLINE"; // UTF-8
inline constexpr const char* kEnvExitFd = "WINCOMPAT_EXIT_FD";      // pipe for the 32-bit exit code

// Called by the program entry adapter before anything else: keeps the host arguments (for a program
// started without a wincompat parent), takes the exit-code channel, and removes the command line and the
// channel from the environment so that a program started by other means does not inherit them.
void initializeProcess(int argc, char** argv);

// The process's Windows command line: WINCOMPAT_CMDLINE, else built from the host arguments with the
// Windows quoting rules (program path as a Windows path).
const std::wstring& processCommandLine();
// The Windows path of the running program (/proc/self/exe).
const std::wstring& programPath();

// Hands the 32-bit exit code to the parent, when a wincompat parent gave a channel. The process exits
// with the code's low 8 bits; the parent takes the full code when they match.
void deliverExitCode(DWORD code);

} // namespace wincompat
