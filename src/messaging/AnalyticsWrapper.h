// The system's one entry point to telemetry: an event name, the toast request's JSON text and named
// values (the dimensions) become one telemetry record, which is sent.
#pragma once

#include "messaging/AnalyticsAPI/CEvent.h"
#include "messaging/json/JSONParser.h"

#include <string>
#include <unordered_map>

namespace Ostrel {

class AnalyticsWrapper {
public:
    using Dimensions = std::unordered_map<std::wstring, std::wstring>;

    virtual ~AnalyticsWrapper() = default;

    // Sends the event "UniqueIdentifier" = eventName with the members of data's "tracking" object,
    // "Event.Category" = "Messaging" and the dimensions (which replace entries of the same name). False
    // when data has no readable "tracking" object (nothing is sent) or the record was not delivered.
    virtual bool reportTelemetry(const std::wstring& eventName, const std::wstring& data,
                                 Dimensions dimensions);

protected:
    // Adds the members of data's "tracking" object to the event.
    bool addCommonData(Analytics::v1::CEvent& event, const std::wstring& data);
    // The members of the parsed document's "tracking" object as (name, text) pairs.
    bool readTrackingData(const JSONParser& parser, std::unordered_map<std::wstring, std::wstring>& pairs);
};

} // namespace Ostrel
