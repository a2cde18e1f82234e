// The one header the system includes in place of the Windows headers.
#pragma once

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
