#include "messaging/AnalyticsAPI/CTrack.h"

namespace Ostrel::Analytics::v1 {

CEvent& CTrack::Event(std::optional<CEvent>& place) {
    return place.emplace();
}

CScreen& CTrack::Screen(std::optional<CScreen>& place) {
    return place.emplace();
}

CEvent CTrack::UniqueEvent(const std::wstring& eventName) {
    CEvent event;
    event.AddCstr(L"UniqueIdentifier", eventName.c_str());
    return event;
}

} // namespace Ostrel::Analytics::v1
