#include "messaging/AnalyticsAPI/CEvent.h"

namespace Ostrel::Analytics::v1 {

CEvent::CEvent() : CFluentTracker(L"event") {}

CEvent& CEvent::Category(const std::wstring& category) {
    Set(L"Event.Category", category);
    return *this;
}

CEvent& CEvent::CategoryCstr(const wchar_t* category) {
    return AddCstr(L"Event.Category", category);
}

CEvent& CEvent::Action(const std::wstring& action) {
    Set(L"Event.Action", action);
    return *this;
}

CEvent& CEvent::ActionCstr(const wchar_t* action) {
    return AddCstr(L"Event.Action", action);
}

CEvent& CEvent::Label(const std::wstring& label) {
    Set(L"Event.Label", label);
    return *this;
}

CEvent& CEvent::LabelCstr(const wchar_t* label) {
    return AddCstr(L"Event.Label", label);
}

CEvent& CEvent::Value(std::int32_t value) {
    return AddCstr(L"Event.Value", std::to_wstring(static_cast<std::uint32_t>(value)).c_str());
}

bool CEvent::Post() {
    return SendEvent();
}

bool CEvent::SendEvent() {
    return Send();
}

} // namespace Ostrel::Analytics::v1
