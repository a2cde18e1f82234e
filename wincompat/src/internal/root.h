// The emulated machine: its root folder, path mapping between Windows and host paths, and the machine
// description (OS version, bitness, sessions). Tests and tools inspect and prepare it too, so it is declared
// in the public testing header.
#pragma once

#include "wincompat/testing.h"
