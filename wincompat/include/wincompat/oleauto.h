// BSTR: a length-prefixed OLECHAR text. The 32-bit length word before the text holds its size in bytes
// (characters times sizeof(OLECHAR), which is 4 here); the text is followed by a terminator.
#pragma once

#include "wincompat/combaseapi.h"

using BSTR = OLECHAR*;

// A copy of the terminated text; null for a null text or when memory runs out.
BSTR WINAPI SysAllocString(const OLECHAR* text);
// A string of length characters: a copy of the first length characters of text, or zero-filled when text
// is null; null when memory runs out.
BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a string of SysAlloc*; null is allowed.
void WINAPI SysFreeString(BSTR text);
// The length in characters (0 for null), and in bytes.
UINT WINAPI SysStringLen(BSTR text);
UINT WINAPI SysStringByteLen(BSTR text);
