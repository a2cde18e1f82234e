// Makes trackers: an event or a screen in a place the caller provides, or an event named by its
// "UniqueIdentifier".
#pragma once

#include "messaging/AnalyticsAPI/CEvent.h"
#include "messaging/AnalyticsAPI/CScreen.h"

#include <optional>
#include <string>

namespace Ostrel::Analytics::v1 {

class CTrack {
public:
    virtual ~CTrack() = default;

    // Constructs a new tracker in place (replacing what it held) and returns it.
    virtual CEvent& Event(std::optional<CEvent>& place);
    virtual CScreen& Screen(std::optional<CScreen>& place);

    // A new event with "UniqueIdentifier" set to the event name.
    static CEvent UniqueEvent(const std::wstring& eventName);
};

} // namespace Ostrel::Analytics::v1
