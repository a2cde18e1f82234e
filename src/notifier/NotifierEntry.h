// The work of TovaNotifications' entry point: harden the library search, read the one argument (the
// toast request), start the Windows Runtime and hand the request to the show-notification front end.
#pragma once

#include <functional>
#include <string>

namespace Dravik {

// The steps of the entry that reach the platform or the toast engine; a test hands in substitutes.
struct NotifierEntryCalls {
    // Restricts the process's default library search to System32; false when that cannot be done.
    std::function<bool()> secureDllLoading;
    // Initialises the Windows Runtime for the calling thread (multithreaded).
    std::function<void()> initializeRuntime;
    // Shows the toast of the request and follows it to its end.
    std::function<void(const std::wstring& payload)> displayToast;

    // The platform's own calls and a Dravik::ShowNotification made for the one request.
    static NotifierEntryCalls platform();
};

// Exit code 1 when the library search cannot be restricted, no argument follows the program name or the
// first argument is empty; 0 otherwise, whatever became of the toast.
int runNotifier(int argc, wchar_t** argv, const NotifierEntryCalls& calls);

} // namespace Dravik
