// The C runtime functions of the Windows CRT that the system calls and that glibc lacks or spells
// differently. Wide formats follow the Windows rules: in a wide format "%s" and "%c" are wide, "%hs" and
// "%hc" narrow, "%S" narrow; "%l" on integers means 32 bits; "%I64", "%I32" and "%I" size prefixes are
// understood. Narrow formats: "%s" narrow, "%S" and "%ls" wide.
#pragma once

#include "wincompat/share.h"
#include "wincompat/types.h"

#include <cstdarg>
#include <cstdio>
// The host C library defines st_atime and its kin as macros naming st_atim.tv_sec and so on; the
// structure below is laid out so that both spellings reach its fields whichever header comes first.
#include <sys/stat.h>

#define _TRUNCATE (static_cast<size_t>(-1))
using errno_t = int;

// Wide formatting.
int _vscwprintf(const wchar_t* format, va_list args);
int _scwprintf(const wchar_t* format, ...);
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int _vsnwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, va_list args);
int _snwprintf_s(wchar_t* buffer, size_t sizeInWords, size_t count, const wchar_t* format, ...);
int vswprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, va_list args);
int swprintf_s(wchar_t* buffer, size_t sizeInWords, const wchar_t* format, ...);
template <size_t N>
int swprintf_s(wchar_t (&buffer)[N], const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vswprintf_s(buffer, N, format, args);
    va_end(args);
    return n;
}

// Narrow formatting.
int _vscprintf(const char* format, va_list args);
int _scprintf(const char* format, ...);
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _vsnprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, va_list args);
int _snprintf_s(char* buffer, size_t sizeInBytes, size_t count, const char* format, ...);
int vsprintf_s(char* buffer, size_t sizeInBytes, const char* format, va_list args);
int sprintf_s(char* buffer, size_t sizeInBytes, const char* format, ...);

// Strings.
errno_t wcscpy_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src);
errno_t wcsncpy_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src, size_t count);
errno_t wcscat_s(wchar_t* dest, size_t sizeInWords, const wchar_t* src);
errno_t strcpy_s(char* dest, size_t sizeInBytes, const char* src);
errno_t strncpy_s(char* dest, size_t sizeInBytes, const char* src, size_t count);
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
int _wtoi(const wchar_t* text);
long _wtol(const wchar_t* text);

// Path splitting with the Windows rules (drive "X:", folder ending with a separator, name, extension
// with its dot). Each buffer may be null with a size of 0.
errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, size_t driveSize, wchar_t* dir, size_t dirSize,
                      wchar_t* fname, size_t fnameSize, wchar_t* ext, size_t extSize);

// File status of a Windows path.
#define _S_IFMT 0xF000
#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000
struct _stat64 {
    unsigned int st_dev;
    unsigned short st_ino;
    unsigned short st_mode;
    short st_nlink;
    short st_uid;
    short st_gid;
    unsigned int st_rdev;
    long long st_size;
    struct _stat_time {
        long long tv_sec;
    };
    _stat_time st_atim;
    _stat_time st_mtim;
    _stat_time st_ctim;
};
int _wstat64(const wchar_t* path, struct _stat64* buffer);

// Opening a FILE* on a Windows path; the sharing modes are in wincompat/share.h.
FILE* _wfsopen(const wchar_t* path, const wchar_t* mode, int shflag);
errno_t _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode);
errno_t fopen_s(FILE** file, const char* path, const char* mode);
