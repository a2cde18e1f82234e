// The trace-session controller of the emulated machine and the reader of its trace files, for tests and
// tools of this project (the etwctl command is a front end to runEtwCommand); the system's own code never
// includes this header. See docs/wincompat/etw.md.
#pragma once

#include "wincompat/evntrace.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace wincompat::testing {

struct TraceControlResult {
    ULONG error = 0;      // a Win32 code; 0 when the request was recorded
    unsigned reached = 0; // registrations, in running processes, whose control callback ran for it
};

// Enables the provider (its control GUID) in the trace session of that name, with a level and flags; the
// session and its trace file are made on first use. The enablement is kept by the machine: a provider
// registered later is enabled as it registers. The control callback of every registration of the provider in
// a running process has run when this returns. Enabling again delivers the new level and flags.
// ERROR_INVALID_PARAMETER for an empty session name, one holding "/", "\" or a control character, one that
// starts with a blank, "." or "..", and one longer than 200 characters.
TraceControlResult enableTraceProvider(std::wstring_view session, const GUID& provider, UCHAR level,
                                       ULONG flags);
// Disables the provider in that session: forgotten by the machine, and the control callbacks of its running
// registrations have received WMI_DISABLE_EVENTS when this returns. ERROR_NOT_FOUND when the session does not
// exist or does not enable the provider.
TraceControlResult disableTraceProvider(std::wstring_view session, const GUID& provider);

// The trace file of a session (it may not exist yet); empty for an invalid session name.
std::filesystem::path traceFilePath(std::wstring_view session);

struct TraceFileField {
    ULONG dataType = 0;
    std::vector<BYTE> data;
};

struct TraceFileEvent {
    GUID provider{};             // control GUID of the registration that owns header.Guid (zero if none)
    EVENT_TRACE_HEADER header{}; // with ThreadId, ProcessId and TimeStamp (a FILETIME, UTC) filled
    std::vector<TraceFileField> fields; // the MOF fields in order, or the data after the header as one field
};

// Reads every event of a trace file. False when the file cannot be read or is damaged (events before the
// damage are kept).
bool readTraceFile(const std::filesystem::path& file, std::vector<TraceFileEvent>& events);

// One event as the dump prints it: time, process and thread, provider, event GUID, type, level, version,
// flags and the text (the last field, read as UTF-8); with fields, every field in hexadecimal on the lines
// after it.
std::string describeTraceEvent(const TraceFileEvent& event, bool fields = false);

// The etwctl command: "enable <session> <provider GUID> <level> [<flags>]", "disable <session> <provider
// GUID>", "dump [--fields] <session or trace file>", "path <session>". Returns the process exit code: 0 done,
// 1 the request failed, 2 a usage error.
int runEtwCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace wincompat::testing

namespace wincompat::etw {

// The machine's ETW folder, <root>/etw: the sessions' state and their trace files.
std::filesystem::path etwFolder();

} // namespace wincompat::etw
