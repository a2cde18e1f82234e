// The manager of toast requests. These are its static reading operations, shared by the module, the
// notifier and the adaptor: the request, the launch arguments in the toast XML and the "arguments" query
// string inside them.
#pragma once

#include "module/Common/ToastUserData.h"

#include <memory>
#include <string>

namespace Ostrel {

class JSONParser;
class Message;

class ToastManager {
public:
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
};

} // namespace Ostrel
