// An "event" record with the event fields "Event.Category", "Event.Action", "Event.Label" and
// "Event.Value".
#pragma once

#include "messaging/AnalyticsAPI/CFluentTracker.h"
#include "messaging/AnalyticsAPI/CTracker.h"

#include <cstdint>
#include <string>

namespace Ostrel::Analytics::v1 {

class CEvent : public internal::CFluentTracker<CEvent, internal::CTracker> {
public:
    CEvent();
    ~CEvent() override = default;
    CEvent(CEvent&&) noexcept = default;
    CEvent& operator=(CEvent&&) noexcept = default;

    // The string forms set the field directly; the text forms go through AddCstr.
    virtual CEvent& Category(const std::wstring& category);
    virtual CEvent& CategoryCstr(const wchar_t* category);
    virtual CEvent& Action(const std::wstring& action);
    virtual CEvent& ActionCstr(const wchar_t* action);
    virtual CEvent& Label(const std::wstring& label);
    virtual CEvent& LabelCstr(const wchar_t* label);
    // "Event.Value" as unsigned decimal: -1 is written 4294967295.
    virtual CEvent& Value(std::int32_t value);

    // Sends the record; true when the transport delivered it.
    virtual bool Post();
    virtual bool SendEvent();
};

} // namespace Ostrel::Analytics::v1
