// TovaNotifications: shows the one toast request given as the first argument and follows it until it is
// activated, dismissed, fails or its wait ends. Exit code 1 for a missing or empty argument or when the
// library search cannot be restricted, else 0.
#include "notifier/NotifierEntry.h"

#include "wincompat/windows.h"

int wmain(int argc, wchar_t** argv) {
    return Dravik::runNotifier(argc, argv, Dravik::NotifierEntryCalls::platform());
}
