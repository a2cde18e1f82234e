// The text form of a GUID in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", in the two directions the COM
// library offers as StringFromGUID2 and CLSIDFromString (for the braced form).
#pragma once

#include "wincompat/windows.h"

namespace Tembra::internal {

// The text with upper-case digits and its terminator into text (chars characters); the number of characters
// written, terminator included, or 0 when the buffer is too small.
int GuidToText(REFGUID guid, LPWSTR text, int chars);
// The GUID of a braced text (digits in either case); a failing HRESULT for any other text.
HRESULT TextToGuid(LPCWSTR text, GUID* guid);

} // namespace Tembra::internal
