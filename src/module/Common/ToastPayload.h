// The two JSON texts that travel with a toast.
//
// ToastPayload, the toast request a product sends on the bus. Its root object holds:
//   "viewer_type"       string, must be "windows-action-center" for the toast to be shown
//   "viewer_payload"    object: "xml", "target_product", "tag", "group" (strings) and "suppressed" (bool)
//                       are required; "id", "instanceId" (strings) and "expiration_in_seconds" (integer)
//                       are optional
//   "tracking"          object: "Pyx.Session.ID" (string) is required; "Cohort.Id",
//                       "Pyx.Target.Segment.ID" (integers), "Pyx.Message.ID", "Pyx.Message.Name" (strings)
//                       are optional; every member also goes into the telemetry records
//   "dismissalactions"  optional array of {"messageName": string, "payload": string}
//   "timeoutactions"    optional array of the same entries
// Other members are ignored by every reader but stay in the text that is stored and passed on.
//
// ToastLaunchArguments, the "launch" attribute of the toast XML's toast element, which Windows hands back
// when the toast is activated. Its root object holds "sessionid" (string), "action" (string),
// "arguments" (a query string: clientid, clicksrc, cohortid, segmentid, messageid) and "actions" (array
// of {"type", "idList", "arguments"} objects).
#pragma once

#include <string>

using ToastPayload = std::wstring;
using ToastLaunchArguments = std::wstring;
