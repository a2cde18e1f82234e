// Inside the Windows Runtime notifications: the state behind the projected objects, the wire protocol of
// the machine's notification service and its client. See docs/wincompat/notifications.md.
#pragma once

#include "wincompat/winrt/Windows.Data.Xml.Dom.h"
#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace winrt::Windows::Data::Xml::Dom::impl {

struct XmlDocumentState {
    std::mutex mutex;
    std::wstring xml; // as the serializer writes the document
};

} // namespace winrt::Windows::Data::Xml::Dom::impl

namespace winrt::Windows::UI::Notifications::impl {

struct ToastNotificationState {
    std::mutex mutex;
    std::string xml; // UTF-8, as the service keeps and sends it: made wide only when Content() asks
    std::wstring tag;
    std::wstring group;
    bool suppressPopup = false;
    Foundation::IReference<Foundation::DateTime> expiration;
    std::map<std::int64_t, ToastNotification::DismissedHandler> dismissed;
    std::map<std::int64_t, ToastNotification::FailedHandler> failed;
};

struct ToastNotifierState {
    std::wstring applicationId;
};

// Runs the registered handlers (a copy of the registrations taken when the event comes); an exception of
// a handler is contained.
void raiseDismissed(const std::shared_ptr<ToastNotificationState>& toast, ToastDismissalReason reason);
void raiseFailed(const std::shared_ptr<ToastNotificationState>& toast, hresult code);

} // namespace winrt::Windows::UI::Notifications::impl

namespace wincompat::notifications {

// Error codes of the stand-in.
inline constexpr HRESULT kXmlParseError = static_cast<HRESULT>(0xC00CE556u);
inline constexpr HRESULT kElementNotFound = static_cast<HRESULT>(0x80070490u);  // ERROR_NOT_FOUND
inline constexpr HRESULT kServiceNotActive = static_cast<HRESULT>(0x80070426u); // ERROR_SERVICE_NOT_ACTIVE
// A reply of the service that cannot be read: what a call gives when the data its service sent back cannot
// be unmarshalled (HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA)).
inline constexpr HRESULT kBadServiceData = static_cast<HRESULT>(0x800706F7u);

// One toast as the service keeps it.
struct ToastRecord {
    std::uint64_t id = 0;
    std::wstring applicationId;
    std::wstring tag;
    std::wstring group;
    std::string xml; // UTF-8
    bool suppressPopup = false;
    std::optional<std::int64_t> expiration; // DateTime ticks (100 ns since 1601)
    std::string owner;                      // the owner's event channel
    std::uint64_t ownerKey = 0;             // the owner's number of the toast, carried by its events
    std::uint32_t ownerPid = 0;
};

// The "CustomActivator" text of a registered application id; nothing when the id is not registered.
std::optional<std::wstring> customActivator(const std::wstring& applicationId);

// Events to an owner process.
enum class EventKind { Dismissed, Failed };

// The service's folder, <root>/run/notifications, and its files.
std::filesystem::path serviceFolder();
std::string requestAddress();
std::string eventAddress();

// Wire form of requests and replies: frames of UTF-8 text.
using Frames = std::vector<std::string>;

// Sends one request to the machine's service, starting it when none runs; the reply's frames, the first
// "ok". A reply "error", code, message is thrown as hresult_error; an unreachable service throws
// kServiceNotActive, a reply of another kind or with an unreadable code kBadServiceData.
Frames request(const Frames& frames);

// Ends the machine's service when one runs, and returns once it has ended (its lock is free).
void endService();

// The process's event channel, started on first use; its routing id. Throws kServiceNotActive when the
// service does not welcome it.
std::string ownerChannel();
// Routes the service's events for a toast to the toast object (weakly held): the key to put in the show
// request.
std::uint64_t
routeEvents(const std::weak_ptr<winrt::Windows::UI::Notifications::impl::ToastNotificationState>& toast);
// Forgets a route whose show request failed.
void dropRoute(std::uint64_t key);

// Record encoding (show requests, list and take replies). parseRecords throws std::invalid_argument for a
// frame from `first` on that is not one whole record (the service answers such a request as a bad one);
// replyRecords reads a reply's records as a client, where such a frame is bad data from the service and
// throws hresult_error kBadServiceData, which reaches the projection's caller as every failed call does.
void appendRecord(Frames& frames, const ToastRecord& record);
std::vector<ToastRecord> parseRecords(const Frames& frames, std::size_t first);
std::vector<ToastRecord> replyRecords(const Frames& reply);

// The service itself: serves until its machine root's run folder is gone, or it has kept no toast and
// received no request for a while. Returns the process exit code.
int runService();

// The time scale of the service (WINCOMPAT_TOAST_TIME_SCALE, default 1): its timers run that many times
// faster than the clock.
double timeScale();

} // namespace wincompat::notifications
