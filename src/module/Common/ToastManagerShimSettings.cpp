// What the shim stores in the settings manager: the request and the two flags of its session.
#include "module/Common/ToastManagerShim.h"

#include "foundation/Logging/Log.h"

#include "messaging/json/JSONParser.h"
#include "messaging/settings/SettingsManagerClient.h"

namespace Ostrel {

namespace {
constexpr std::uint64_t kSettingsTimeoutMs = 5000;
}

bool ToastManagerShim::saveMessageData(const std::wstring& payload) {
    JSONParser parser;
    if (!parser.parse(payload)) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManagerShim::saveMessageData: unable to parse message data. Returning");
        return false;
    }
    // The XML is not kept: it may be large and nothing that reads the stored request needs it.
    if (!parser.removeMember(L"viewer_payload", L"xml")) {
        TOVA_LOG_AS(
            L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
            L"ToastManagerShim::saveMessageData: unable to remove xml string from message data. Returning");
        return false;
    }
    std::wstring sessionId;
    if (!parser.getNestedString(L"tracking", L"Pyx.Session.ID", sessionId)) {
        TOVA_LOG_AS(
            L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
            L"ToastManagerShim::saveMessageData: unable to parse sessionid from message data. Returning");
        return false;
    }
    // The toast is shown only once its request is stored; a host that stalls answers when it runs again.
    const std::wstring name = L"session." + sessionId;
    const std::wstring stored = parser.toString();
    const PatientResult store = requestPatiently(
        [&](std::uint64_t timeoutMs) { return m_settingsManager->setProperty(name, stored, timeoutMs); },
        kSettingsTimeoutMs, kStorePatience, m_now);
    if (store.succeeded)
        return true;
    if (store.unanswered != 0) {
        // The toast is reported as failed, but the stores that had no answer wait in the bus for the host
        // and would store the request once it runs again, for nothing to remove. The removal goes the same
        // way after them, and the settings manager takes one client's requests in the order they were
        // sent: it removes what they stored, whether the host answers it now or only later.
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING,
                    L"ToastManagerShim::saveMessageData: the request of session %ls was not stored in time. "
                    L"Removing what the unanswered stores may still store.",
                    sessionId.c_str());
        (void)removeMessageData(sessionId);
    }
    return false;
}

bool ToastManagerShim::removeMessageData(const std::wstring& sessionId) {
    if (m_settingsManager->removeProperty(L"session." + sessionId, kSettingsTimeoutMs))
        return true;
    TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING,
                L"ToastManagerShim::removeMessageData: unable to remove the stored request of session %ls.",
                sessionId.c_str());
    return false;
}

void ToastManagerShim::storeAlertSettings(const std::wstring& sessionId, bool flag) {
    const std::wstring prefix = L"TOVA/" + sessionId + L"/";
    if (!m_settingsManager->setPropertyBool(prefix + L"Hit.Label.3", flag, kSettingsTimeoutMs))
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING,
                    L"Could not set suppressed value in settings.");
    if (!m_settingsManager->setPropertyBool(prefix + L"Hit.Label.4", flag, kSettingsTimeoutMs))
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING,
                    L"Could not set action center value in settings.");
}

} // namespace Ostrel
