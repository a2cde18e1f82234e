// A program without a version resource.
#include "wincompat/windows.h"

int wmain(int, wchar_t**) {
    return 0;
}
