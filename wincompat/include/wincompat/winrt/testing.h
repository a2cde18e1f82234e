// The user's hand on the machine's toasts, for tests and tools of this project (toastctl is a front end to
// runToastCommand); the system's own code never includes this header. See docs/wincompat/notifications.md.
#pragma once

#include "wincompat/combaseapi.h"
#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wincompat::testing::notifications {

struct ShownToast {
    std::uint64_t id = 0; // the service's number of the toast
    std::wstring applicationId;
    std::wstring tag;
    std::wstring group;
    std::wstring xml;
    std::wstring launch; // the "launch" attribute of the XML's root element
    bool suppressPopup = false;
    std::optional<std::int64_t> expiration; // DateTime ticks (100 ns since 1601)
    std::uint32_t ownerPid = 0;             // the process that showed it
};

// The toasts the service keeps, oldest first (starts the service when none runs).
std::vector<ShownToast> listToasts();

// Removes the toast and sends its owner Dismissed with that reason. S_OK, or
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for an unknown id.
HRESULT dismissToast(std::uint64_t id, winrt::Windows::UI::Notifications::ToastDismissalReason reason);
// Removes the toast and sends its owner Failed with that error code. S_OK or ERROR_NOT_FOUND as above.
HRESULT failToast(std::uint64_t id, HRESULT errorCode);

using UserInputs = std::vector<std::pair<std::wstring, std::wstring>>;

struct ClickResult {
    HRESULT result = S_OK; // ERROR_NOT_FOUND, the registry's or CoCreateInstance's error, or Activate's
    std::wstring message;  // what failed, for people
    std::wstring applicationId;
    std::wstring launch;
};

// The user clicks the toast: it is removed (its owner gets no event), then the application id's
// "CustomActivator" class is created (CoCreateInstance with clsContext, IID_INotificationActivationCallback)
// and Activate is called with the application id, the launch text and the inputs. The calling thread must
// be in a COM apartment.
ClickResult clickToast(std::uint64_t id, const UserInputs& inputs, DWORD clsContext = CLSCTX_LOCAL_SERVER);

// Ends the machine's notification service, when one runs, and returns once it has ended: the toasts it
// kept are forgotten without events, and the next call starts a new, empty service, which reads the time
// scale of the environment of the process that starts it. For tests whose processes share one machine.
void endService();

// toastctl (arguments and output in UTF-8): list | click <id> [key=value...] | dismiss <id>
// [user|app|timeout] | fail <id> <hresult>. The exit code: 0 done, 1 the toast or the activation failed, 2
// bad command line.
int runToastCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace wincompat::testing::notifications
