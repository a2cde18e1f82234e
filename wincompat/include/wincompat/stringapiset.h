// Code-page conversion between narrow text and WCHAR text. The wide side is wchar_t, which holds UTF-32
// here: a character outside the Basic Multilingual Plane is one WCHAR, not a surrogate pair. The ANSI code
// page of the machine (CP_ACP, CP_THREAD_ACP) is Windows-1252; UTF-8 and 1252 are the code pages served.
#pragma once

#include "wincompat/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF7 65000u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// The Windows rules: a source length of -1 takes the text with its terminator; a destination size of 0
// asks for the needed size; a destination that is too small gives 0 and ERROR_INSUFFICIENT_BUFFER; an
// unknown code page, a null source or a zero source length give ERROR_INVALID_PARAMETER, flags the code
// page does not take ERROR_INVALID_FLAGS. Ill-formed input becomes U+FFFD, or fails with
// ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS. Characters that 1252
// lacks become the default character ("?" unless one is given); there is no best-fit mapping.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteBytes, LPWSTR wide,
                               int wideChars);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideChars, LPSTR multiByte,
                               int multiByteBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar);
// The ANSI code page: 1252.
UINT WINAPI GetACP();
