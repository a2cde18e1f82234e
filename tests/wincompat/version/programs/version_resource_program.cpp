// A program that carries a version resource (version_resource_program.version.cmake); the tests read it
// from the file.
#include "wincompat/windows.h"

int wmain(int, wchar_t**) {
    return 0;
}
