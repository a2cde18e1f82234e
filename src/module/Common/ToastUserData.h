// The fields of one toast request, read once from the request and then used while the toast is shown.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel {

// Message name and payload of the messages published when a toast ends, in order.
using ToastActionList = std::vector<std::pair<std::wstring, std::wstring>>;

struct ToastUserData {
    std::wstring tag;
    std::wstring group;
    std::wstring product;
    std::wstring xml;
    bool suppressed = false;
    std::wstring viewerType;
    std::wstring sessionId;
    std::int32_t cohortId = 0;
    std::int32_t segmentId = 0;
    std::wstring clientId = L"NA";
    std::wstring clickSource = L"NA";
    std::wstring messageId = L"NA";
    std::wstring messageName = L"NA";
    // Seconds; -1 waits for the outcome without limit, -2 stands for a request without one.
    std::int32_t expiration = 0;
    std::wstring alertId;
    std::wstring instanceId;
    ToastActionList dismissalActions;
    ToastActionList timeoutActions;
};

} // namespace Ostrel
