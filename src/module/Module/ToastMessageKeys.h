// The key texts of toast requests, alerts, activations and settings names, made once when the library is
// loaded.
#pragma once

#include <string>

namespace Ostrel {

struct ToastMessageKeys {
    static const std::wstring productId;           // "productid"
    static const std::wstring appUserModelId;      // "AppUserModelId"
    static const std::wstring viewerPayload;       // "viewer_payload"
    static const std::wstring group;               // "group"
    static const std::wstring sessionId;           // "sessionid"
    static const std::wstring action;              // "action"
    static const std::wstring actionData;          // "actiondata"
    static const std::wstring viewerType;          // "viewer_type"
    static const std::wstring xml;                 // "xml"
    static const std::wstring targetProduct;       // "target_product"
    static const std::wstring suppressed;          // "suppressed"
    static const std::wstring tag;                 // "tag"
    static const std::wstring id;                  // "id"
    static const std::wstring instanceId;          // "instanceId"
    static const std::wstring tracking;            // "tracking"
    static const std::wstring trackingSessionId;   // "Pyx.Session.ID"
    static const std::wstring expirationInSeconds; // "expiration_in_seconds"
    static const std::wstring dismissalActions;    // "dismissalactions"
    static const std::wstring timeoutActions;      // "timeoutactions"
    static const std::wstring cohortId;            // "Cohort.Id"
    static const std::wstring segmentId;           // "Pyx.Target.Segment.ID"
    static const std::wstring messageId;           // "Pyx.Message.ID"
    static const std::wstring messageName;         // "Pyx.Message.Name"
};

} // namespace Ostrel
