// The manager of toast requests: the module's notifier launch and toast removal, the static reading
// operations shared by the module, the notifier and the adaptor (the request, the launch arguments in the
// toast XML and the "arguments" query string inside them), and the notifier's display flow.
#pragma once

#include "module/Common/ToastUserData.h"
#include "module/status/ModuleStatus.h"

#include "wincompat/windows.h"

#include <memory>
#include <string>

namespace Ostrel {

class AnalyticsWrapper;
class JSONParser;
class Message;
class MessageBus;
class ProcessAPI;
class ToastEventHandlerFactory;
class ToastManagerShim;
class WTSAPI;

class ToastManager {
public:
    // ---- The manager object and the module's operations: the notifier launch and toast removal ----

    // Stores the collaborators, then makes a default for each empty one in the order handler factory,
    // analytics, bus, shim, process, sessions. Throws what making a default throws (ModuleException when
    // the bus library cannot be loaded); no manager exists then.
    ToastManager(std::shared_ptr<MessageBus> bus, std::shared_ptr<AnalyticsWrapper> analytics,
                 std::shared_ptr<ToastEventHandlerFactory> handlerFactory,
                 std::shared_ptr<ToastManagerShim> shim, std::shared_ptr<ProcessAPI> process,
                 std::shared_ptr<WTSAPI> sessions);
    ToastManager(const ToastManager&) = delete;
    ToastManager& operator=(const ToastManager&) = delete;
    virtual ~ToastManager();

    // Starts the notifier program in the first active session with the message's data (the toast request)
    // as its one argument, without waiting for it. True when the process was created; failures are logged.
    virtual bool launchNotificationProcess(std::shared_ptr<Message> message);

    // Removes the toast named by the removal request in the message's data (its "viewer_payload" members
    // "AppUserModelId", "productid", "group" and "tag") from the notification history.
    // MODULE_STATUS_INVALID_PARAMETER when a member is missing, MODULE_STATUS_UNSUCCESSFUL when the removal
    // failed; an empty message is no request and gives MODULE_STATUS_SUCCESS.
    virtual ModuleStatus removeToast(std::shared_ptr<Message> message);

    // The id of the first terminal-services session whose state is active; false when there is none or the
    // sessions cannot be listed.
    virtual bool getActiveSession(DWORD& sessionId);

    // Appends argument to commandLine as one argument, always quoted, so that the Windows argument parsing
    // gives back argument unchanged. Throws std::length_error when the text would grow too long.
    static void quoteCommandLineArgument(const std::wstring& argument, std::wstring& commandLine);

    // ---- Static readers of the toast request ----

    // Reads the request in the message's data into userData; true when every required member was read.
    // Failures are logged; after a false result userData holds what was read before the failure.
    static bool getUserData(std::shared_ptr<Message> message, ToastUserData& userData);

    // Reads the parameters "clientid" and "clicksrc" of the launch arguments in the toast XML's toast
    // element into clientId and clickSource; each keeps its value when its parameter is absent. False when
    // the XML cannot be read, has no toast element with a launch attribute, or the launch arguments have no
    // "arguments" text.
    static bool getLaunchArguments(const std::wstring& xml, std::wstring& clientId,
                                   std::wstring& clickSource);

    // Reads parameter name of the "arguments" query string of launch arguments into value, which keeps
    // the caller's default unless the parameter is there with a value. False when the text is not a JSON
    // object with a string "arguments".
    static bool getArgumentsFromJSON(const std::wstring& launchArguments, const std::wstring& name,
                                     std::wstring& value);

    // Append the (messageName, payload) pairs of the request's "dismissalactions" / "timeoutactions".
    static bool getDismissalActions(const JSONParser& parser, ToastActionList& actions);
    static bool getTimeoutActions(const JSONParser& parser, ToastActionList& actions);

    // ---- The notifier's operations (src/notifier/ToastManagerDisplay*.cpp) ----
    // Defined in the notifier's library and linked only into the notifier. They are not virtual, so the
    // class's virtual table (which the module needs, as it makes a manager) does not name them and the
    // module links none of the display code.

    // Shows the toast request in the message's data, reports the result on the bus and to telemetry, and
    // waits for the toast's outcome (activation, dismissal, time-out or failure; at most 30 seconds unless
    // the request's expiration is -1) before it announces the alert's ".Dismissed." message.
    // MODULE_STATUS_SUCCESS when the toast was shown, MODULE_STATUS_DATA_ERROR when the request was
    // unreadable or not stored, MODULE_STATUS_UNSUCCESSFUL when the toast could not be shown.
    ModuleStatus displayToast(std::shared_ptr<Message> message);

    // Sends the notifier's crash telemetry event for the request in the message's data.
    // MODULE_STATUS_SUCCESS when sent, MODULE_STATUS_DATA_ERROR when the request is unreadable,
    // MODULE_STATUS_UNSUCCESSFUL when the telemetry call failed.
    ModuleStatus LogExceptionTelemetry(std::shared_ptr<Message> message);

protected:
    // The notification history's removal of one toast (Dravik::Toast::removeToast); tests replace it.
    virtual bool removeFromHistory(const std::wstring& tag, const std::wstring& group,
                                   const std::wstring& applicationId);

    // ---- Collaborators of the manager object ----
    std::shared_ptr<MessageBus> m_bus;
    std::shared_ptr<AnalyticsWrapper> m_analytics;
    std::shared_ptr<ToastEventHandlerFactory> m_handlerFactory;
    std::shared_ptr<ToastManagerShim> m_shim;
    std::shared_ptr<ProcessAPI> m_process;
    std::shared_ptr<WTSAPI> m_sessions;
};

} // namespace Ostrel
