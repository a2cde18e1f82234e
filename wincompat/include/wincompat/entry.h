// Program entry. A program links wincompat_main and defines wmain, or links wincompat_winmain and defines
// wWinMain; the adapter sets up the process (command line, session, bitness) and calls it.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "wincompat/types.h"
#endif

int wmain(int argc, wchar_t** argv);
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
