// The show-notification front end of TovaNotifications: makes the toast manager and runs its display flow
// for the one request; any exception is logged and reported as the notifier's crash telemetry event.
#pragma once

#include <memory>
#include <string>

namespace Ostrel {
class ToastManager;
}

namespace Dravik {

class ShowNotification {
public:
    // The manager is made by the first displayToast; a test hands in its own.
    explicit ShowNotification(std::shared_ptr<Ostrel::ToastManager> toastManager = nullptr);
    ShowNotification(const ShowNotification&) = delete;
    ShowNotification& operator=(const ShowNotification&) = delete;
    // Releases the manager, and with it the shim, the shown toast's event registrations and the bus clients.
    virtual ~ShowNotification();

private:
    // Two slots kept for the layout of the interface; they have no behaviour and nothing calls them.
    virtual void reservedSlot1() {}
    virtual void reservedSlot2() {}

public:
    // Shows the request (payload, the request text) and follows the toast to its end. Never throws.
    virtual void displayToast(const std::wstring& payload);

private:
    std::shared_ptr<Ostrel::ToastManager> m_toastManager;
};

} // namespace Dravik
