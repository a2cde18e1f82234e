// A program that the version-resource tests read; it does nothing when run.
#include "wincompat/entry.h"

int wmain(int, wchar_t**) {
    return 0;
}
