// The control channel between the trace-session controller and the provider processes: each process with a
// registered provider serves a socket <root>/run/etw/<pid>-<start>.ipc on a thread of its own, which runs the
// control callbacks for the requests it receives and answers when they have run.
#pragma once

#include "wincompat/evntrace.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wincompat::etw {

struct ControlRequest {
    bool enable = false;
    GUID provider{};
    USHORT loggerId = 0;
    UCHAR level = 0;
    ULONG flags = 0;
    std::filesystem::path traceFile; // the session's trace file
};

std::string encodeControlRequest(const ControlRequest& request);
std::optional<ControlRequest> decodeControlRequest(std::string_view bytes);

// Starts this process's control endpoint once: the socket is bound before this returns, so a controller
// that lists the endpoints afterwards reaches this process. 0 or a Win32 code.
ULONG ensureControlEndpoint();

// Sends the request to every running provider process of the machine and waits for each answer (a process
// that does not take it within 10 s or answer within 30 s is skipped; endpoints of ended processes are
// removed). Returns the number of registrations whose callback ran.
unsigned sendControlRequest(const ControlRequest& request);

} // namespace wincompat::etw
