// Facts about the running process that a parent hands to its child (or that apply by default to a
// program started from a shell): the exact command line, the session and the bitness, and the channel
// through which the process's 32-bit exit code reaches its parent.
#pragma once

#include "wincompat/types.h"

#include <string>

namespace wincompat {

// Environment variables a wincompat parent sets for its child. CreateProcessW and CreateProcessAsUserW
// always set the first three (and the fourth) for the child, whatever the parent's own environment holds.
inline constexpr const char* kEnvCommandLine = "WINCOMPAT_CMDLINE"; // UTF-8
inline constexpr const char* kEnvSession = "WINCOMPAT_SESSION";     // decimal session id
inline constexpr const char* kEnvBits32 = "WINCOMPAT_WOW64";        // "1": a 32-bit process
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
// WINCOMPAT_SESSION, else the console session (the first active session of the table, 1 by default).
DWORD processSessionId();
// The session of a process that did not say: the first active session of the machine description, 1
// when none is active.
DWORD defaultSessionId();
// WINCOMPAT_WOW64=1 marks a 32-bit process.
bool processIs32Bit();

// Hands the 32-bit exit code to the parent, when a wincompat parent gave a channel. The process exits
// with the code's low 8 bits; the parent takes the full code when they match.
void deliverExitCode(DWORD code);

// Moves this process to another session (tests, and hosts that play a service in session 0).
void setProcessSessionId(DWORD session);

} // namespace wincompat
