// Turns one toast request, read into a ToastUserData, into a shown Windows toast: the notifier of the
// application id registered in the settings manager, the compliance test, the toast built from the
// request's XML with local copies of its images, its properties and expiration, the dismissed and failed
// events connected to the request's event handler, and the show. It also stores the request and the two
// per-session flags in the settings manager.
//
// Settings-manager properties written here (time-out 5000 ms; the request is tried again while it is not
// answered, for up to a minute):
//   "session." + session id               the request text without "viewer_payload"."xml", compact JSON
//   "TOVA/" + session id + "/Hit.Label.3" the request's "suppressed" flag
//   "TOVA/" + session id + "/Hit.Label.4" the request's "suppressed" flag; true after a time-out
#pragma once

#include "module/Common/SettingsPatience.h"
#include "module/Common/Toast.h"
#include "module/Common/ToastUserData.h"

#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <chrono>
#include <memory>
#include <string>

namespace Dravik {
class ImageLoader;
}

namespace Ostrel {

class SettingsManagerClient;
class ToastEventHandler;
class Util;

class ToastManagerShim {
public:
    using ToastNotifier = winrt::Windows::UI::Notifications::ToastNotifier;

    // How long the store of the request keeps trying: as long as the bus waits for a broker that listens.
    static constexpr std::chrono::milliseconds kStorePatience{60000};

    // Each empty collaborator is replaced by a default, in the order util, settings, image loader, toast;
    // the settings client's default makes a bus client of its own (ModuleException when the bus library
    // cannot be had). now is the clock of the store's patience (steady_clock when empty).
    ToastManagerShim(std::shared_ptr<Util> util, std::shared_ptr<SettingsManagerClient> settings,
                     std::shared_ptr<Dravik::ImageLoader> imageLoader, std::shared_ptr<Dravik::Toast> toast,
                     SteadyNow now = {});
    ToastManagerShim(const ToastManagerShim&) = delete;
    ToastManagerShim& operator=(const ToastManagerShim&) = delete;
    virtual ~ToastManagerShim();

private:
    // Two slots kept for the layout of the interface; they have no behaviour and nothing calls them.
    virtual void reservedSlot1() {}
    virtual void reservedSlot2() {}

public:
    // Creates the notifier, checks compliance, creates and shows the toast. The user data's XML is
    // rewritten to the local copies of its images.
    virtual bool displayToast(ToastUserData& userData, std::shared_ptr<ToastEventHandler> handler);
    // Stores the request (without its XML) under "session." + its session id. A store that is not answered
    // within the time-out is tried again for up to kStorePatience: a module host that stalls for a while
    // loses no toast. A store that fails after unanswered tries sends the removal of the request after
    // them, so the tries that the host carries out when it runs again leave no request behind.
    virtual bool saveMessageData(const std::wstring& payload);
    // Sets both flags of the session to flag; failures are logged.
    virtual void storeAlertSettings(const std::wstring& sessionId, bool flag);
    // Builds the toast from the user data and connects its events to handler.
    virtual bool createToast(ToastUserData& userData, std::shared_ptr<ToastEventHandler> handler);
    // The notifier of the application id stored as "AppUserModelId" replaces notifier.
    virtual bool createNotifierWithAppId(ToastNotifier& notifier);
    // True when the request is meant for the Windows Action Center; a disabled notification setting is
    // logged but does not stop the toast.
    virtual bool isToastCompliant(const ToastNotifier& notifier, const ToastUserData& userData);
    // Removes the request stored under "session." + sessionId (a toast that could not be shown); false
    // (logged) when that failed.
    virtual bool removeMessageData(const std::wstring& sessionId);

private:
    std::shared_ptr<SettingsManagerClient> m_settingsManager;
    std::shared_ptr<Util> m_util;
    std::shared_ptr<Dravik::ImageLoader> m_imageLoader;
    Dravik::Toast::DismissedHandler m_dismissedHandler{nullptr};
    Dravik::Toast::FailedHandler m_failedHandler{nullptr};
    ToastNotifier m_notifier{nullptr};
    std::wstring m_applicationId; // the id the notifier was made for
    std::shared_ptr<Dravik::Toast> m_toast;
    SteadyNow m_now;
};

} // namespace Ostrel
