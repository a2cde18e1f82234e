// The one header the system includes in place of the Windows headers. Under _WIN32 it is Windows' own
// headers for what the stand-in's headers below declare; the C runtime's functions come, as on Windows,
// with the C library's headers (<cstdio>, <cwchar>, ...) and wincompat/share.h.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <evntrace.h>
#include <roapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>
#include <wtsapi32.h>
#else

#include "wincompat/types.h"

#include "wincompat/combaseapi.h"
#include "wincompat/crt.h"
#include "wincompat/errors.h"
#include "wincompat/evntrace.h"
#include "wincompat/fileapi.h"
#include "wincompat/handleapi.h"
#include "wincompat/libloader.h"
#include "wincompat/oleauto.h"
#include "wincompat/process.h"
#include "wincompat/profileapi.h"
#include "wincompat/roapi.h"
#include "wincompat/securitybaseapi.h"
#include "wincompat/shlobj.h"
#include "wincompat/stringapiset.h"
#include "wincompat/synchapi.h"
#include "wincompat/sysinfo.h"
#include "wincompat/version.h"
#include "wincompat/winreg.h"
#include "wincompat/wts.h"

#endif // _WIN32
