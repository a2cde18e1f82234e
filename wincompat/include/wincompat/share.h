// Sharing modes of _wfsopen (the emulated file system does not enforce sharing).
#pragma once

#ifdef _WIN32
#include <share.h>
#else

#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

#endif
