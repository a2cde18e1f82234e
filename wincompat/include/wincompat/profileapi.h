// The INI profile functions on files. Sections and keys are found without regard to case and the first
// match wins; a file name without a folder is taken from the Windows folder. A file keeps the encoding it
// has: UTF-16LE when it starts with the byte-order mark FF FE, else the ANSI code page (1252); a file made
// by a writer is ANSI. Writers create the file when it is missing (never its folder) and replace it as a
// whole, under a lock shared by every process of the machine, so that concurrent writers lose nothing and
// readers never see half a file.
#pragma once

#include "wincompat/types.h"

// Sets key=value in the section (section and file created when missing). A null key deletes the section
// with its keys, a null value deletes the key. A null section or file: ERROR_INVALID_PARAMETER.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
// Writes size bytes as upper-case hexadecimal digits followed by two digits of their checksum (the sum
// of the bytes, modulo 256). A null data pointer deletes the key.
BOOL WINAPI WritePrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPVOID data, UINT size,
                                       LPCWSTR fileName);

// The key's value, without blanks around it and without one pair of enclosing quotes (" or '); the
// default (trailing blanks removed; null: empty) when the file, the section or the key is missing (last
// error ERROR_FILE_NOT_FOUND). A null section lists the section names, a null key the keys of the
// section, each with a terminator and one more terminator at the end. Returns the characters copied
// without the terminator: size - 1 when a value was cut, size - 2 when a list was cut.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                      DWORD size, LPCWSTR fileName);
// The key's value as a decimal number (leading blanks, optional sign, digits; no digits: 0); the default
// when the key is missing.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// Reads what WritePrivateProfileStructW wrote: FALSE with ERROR_BAD_LENGTH when the value does not hold
// exactly size bytes and the checksum, ERROR_INVALID_DATA when a digit or the checksum is wrong.
BOOL WINAPI GetPrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPVOID data, UINT size, LPCWSTR fileName);
// Every line of the section except comments, each with a terminator, and one more terminator at the end.
// Returns the characters copied without the last terminator; size - 2 when the list was cut.
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
