// This process's provider registrations and the sessions it has been told about.
#pragma once

#include "internal/etw_control.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace wincompat::etw {

// Runs the control callback of every registration of request.provider in this process (enable: always;
// disable: only where that session enabled it), then calls answer with how many ran. The delivery ends when
// answer returns: until then no other delivery runs and UnregisterTraceGuids waits, so a provider that
// unregisters and ends once its callback ran has answered the controller first.
void deliverControlRequest(const ControlRequest& request, const std::function<void(unsigned)>& answer);

struct TraceTarget {
    std::filesystem::path traceFile;
    GUID provider{}; // the control GUID owning the event class GUID, zero when none does
};
// Where an event of that class GUID goes for the session with that logger handle; nothing when the process
// knows no such session.
std::optional<TraceTarget> traceTargetOf(TRACEHANDLE session, const GUID& eventClass);

} // namespace wincompat::etw
