// An alert that the suite's alert manager asks this viewer to show, and the reading of its JSON text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Dravik {

class AlertInfo {
public:
    AlertInfo();
    virtual ~AlertInfo() = default;

    AlertInfo(const AlertInfo&) = default;
    AlertInfo& operator=(const AlertInfo&) = default;
    AlertInfo(AlertInfo&&) = default;
    AlertInfo& operator=(AlertInfo&&) = default;

    std::wstring id;
    std::wstring instanceId;
    // 1 to 3, from "P1" to "P3".
    std::int32_t priority = 3;
    std::wstring product;
    // 0 client, 1 web.
    std::uint32_t source = 0;
    std::vector<std::wstring> preferredViewers;
    bool forcePreferredViewer = false;
    // Compact JSON text of the "context" object.
    std::wstring context;
    // The toast request, a JSON text.
    std::wstring content;
    std::uint32_t timeout = 30;
    std::uint32_t sessionId = 0;
    // 100-nanosecond units since 1 January 1970 (UTC), taken at construction.
    std::int64_t created = 0;
};

// Reads an alert's JSON text into alert; true when it is a valid alert. The record is filled as the
// reading goes, so after false it holds some members and the defaults for the rest. Does not log.
bool parseAlertInfo(const std::wstring& text, AlertInfo& alert);

} // namespace Dravik
