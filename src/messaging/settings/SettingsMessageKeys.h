// The fixed texts of the settings-manager protocol: member keys of requests and replies, and the names of
// the request and notification messages.
#pragma once

#include <string>

namespace Ostrel {

struct SettingsMessageKeys {
    // Members of requests and replies.
    static const std::wstring name;       // "name"
    static const std::wstring isPrefix;   // "isPrefix"
    static const std::wstring properties; // the request's element array
    static const std::wstring responses;  // the reply's element array
    static const std::wstring status;     // "status"
    static const std::wstring value;      // "value"
    static const std::wstring isVolatile; // "volatile"

    // Every request is published with the empty publisher (the message factory fills in this program).
    static const std::wstring publisher;

    // Requests.
    static const std::wstring getPropertyRequest;
    static const std::wstring setPropertyRequest;
    static const std::wstring removePropertyRequest;
    static const std::wstring getPropertiesRequest;
    static const std::wstring setPropertiesRequest;
    static const std::wstring removePropertiesRequest;

    // Notifications.
    static const std::wstring propertySetNotification;
    static const std::wstring propertyRemovedNotification;
    static const std::wstring notifySetPrefix;    // followed by the property name
    static const std::wstring notifyDeletePrefix; // followed by the property name
};

} // namespace Ostrel
