#include "messaging/AnalyticsWrapper.h"

#include "foundation/Logging/Log.h"
#include "messaging/AnalyticsAPI/CTrack.h"

namespace Ostrel {
namespace {

// The record's name: set from the event name and never from the request's data.
constexpr wchar_t kEventNameKey[] = L"UniqueIdentifier";

} // namespace

bool AnalyticsWrapper::readTrackingData(const JSONParser& parser,
                                        std::unordered_map<std::wstring, std::wstring>& pairs) {
    return parser.getMemberTexts(L"tracking", pairs);
}

bool AnalyticsWrapper::addCommonData(Analytics::v1::CEvent& event, const std::wstring& data) {
    JSONParser parser;
    std::unordered_map<std::wstring, std::wstring> pairs;
    if (!parser.parse(data) || !readTrackingData(parser, pairs)) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to report parse data for telemetery.");
        return false;
    }
    for (const auto& [name, value] : pairs) {
        if (name == kEventNameKey) {
            TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING,
                     L"Tracking member '%s' would replace the event name - Ignored", name.c_str());
            continue;
        }
        event.Add(name, value);
    }
    return true;
}

bool AnalyticsWrapper::reportTelemetry(const std::wstring& eventName, const std::wstring& data,
                                       Dimensions dimensions) {
    Analytics::v1::CEvent event = Analytics::v1::CTrack::UniqueEvent(eventName);
    if (!addCommonData(event, data)) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to parse Data for telemetry.");
        return false;
    }
    event.AddCstr(L"Event.Category", L"Messaging");
    for (const auto& [name, value] : dimensions)
        event.Add(name, value);
    if (!event.Post()) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to post telemetry.");
        return false;
    }
    TOVA_LOG(ETWLogging::LOG_LEVEL_NORMAL, L"Telemetry posted successfully");
    return true;
}

} // namespace Ostrel
