// The machine's trace sessions and which providers they enable, kept in <root>/etw/state and shared by every
// process of the machine under a lock file.
#pragma once

#include "wincompat/evntrace.h"
#include "wincompat/testing_etw.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wincompat::etw {

struct TraceSession {
    USHORT loggerId = 0; // 1..65535; also the session's TRACEHANDLE
    std::wstring name;
};

struct TraceEnablement {
    USHORT loggerId = 0;
    GUID provider{};
    UCHAR level = 0;
    ULONG flags = 0;
};

struct MachineTraceState {
    std::vector<TraceSession> sessions;
    std::vector<TraceEnablement> enablements;

    // Sessions compare their names without regard to case.
    TraceSession* findSession(std::wstring_view name);
    const TraceSession* findSession(USHORT loggerId) const;
    TraceEnablement* findEnablement(USHORT loggerId, const GUID& provider);
};

bool validSessionName(std::wstring_view name);
// <root>/etw/<name>.etl
std::filesystem::path traceFileOf(std::wstring_view sessionName);

// The state as it is now (empty when nothing was ever enabled).
MachineTraceState readMachineTraceState();
// Runs change on the state under the machine-wide lock and writes the result back.
void updateMachineTraceState(const std::function<void(MachineTraceState&)>& change);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, and its reading (braces optional, either case).
std::string guidText(const GUID& guid);
bool parseGuid(std::string_view text, GUID& guid);

} // namespace wincompat::etw
