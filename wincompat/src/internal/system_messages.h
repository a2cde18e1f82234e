// The system's message table: the English texts of the Win32 error codes and HRESULTs that the system
// can meet, as FormatMessageW serves them.
#pragma once

#include "wincompat/types.h"

namespace wincompat {

// The text of a Win32 error code, or of an HRESULT (a FACILITY_WIN32 HRESULT has its code's text), without
// the line break that ends it; "%1"-style inserts are left in. Null for an unknown code.
const wchar_t* systemMessageText(DWORD code);

} // namespace wincompat
