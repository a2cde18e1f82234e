// This process's provider registrations and the sessions it has been told about.
#pragma once

#include "internal/etw_control.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace wincompat::etw {

// Runs the control callback of every registration of request.provider in this process (enable: always;
// disable: only where that session enabled it). Returns how many ran.
unsigned deliverControlRequest(const ControlRequest& request);

struct TraceTarget {
    std::filesystem::path traceFile;
    GUID provider{}; // the control GUID owning the event class GUID, zero when none does
};
// Where an event of that class GUID goes for the session with that logger handle; nothing when the process
// knows no such session.
std::optional<TraceTarget> traceTargetOf(TRACEHANDLE session, const GUID& eventClass);

} // namespace wincompat::etw
