// Version resources of files, and the operating-system version tests.
#pragma once

#include "wincompat/types.h"

// Version resources. A deliverable carries its resource in an ELF section written by the build
// (cmake/VersionResource.cmake); the data is read from the file without loading it. A file without a
// resource gives 0 with ERROR_RESOURCE_TYPE_NOT_FOUND, a missing file 0 with ERROR_FILE_NOT_FOUND.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
// Fills data with the block that VerQueryValueW reads; size must be at least GetFileVersionInfoSizeW's
// (ERROR_INSUFFICIENT_BUFFER otherwise).
BOOL WINAPI GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
// Sub-blocks: "\" (VS_FIXEDFILEINFO), "\VarFileInfo\Translation" (WORD language, WORD code page pairs;
// *length in bytes), "\StringFileInfo\LLLLCCCC\Name" (a wide text; *length counts its characters with
// the terminator). Names ignore case; the pointers point into block. Anything else: FALSE.
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length);

// Operating-system version tests, answered from the machine description.
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
using POSVERSIONINFOEXW = OSVERSIONINFOEXW*;

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_MINORVERSION 0x0000001
#define VER_MAJORVERSION 0x0000002
#define VER_BUILDNUMBER 0x0000004
#define VER_PLATFORMID 0x0000008
#define VER_SERVICEPACKMINOR 0x0000010
#define VER_SERVICEPACKMAJOR 0x0000020
#define VER_SUITENAME 0x0000040
#define VER_PRODUCT_TYPE 0x0000080

#ifndef ERROR_BAD_ARGUMENTS
#define ERROR_BAD_ARGUMENTS 160L
#endif

#define VER_NT_WORKSTATION 0x0000001

#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);
// TRUE when every tested field meets its condition; FALSE with last error ERROR_OLD_WIN_VERSION when one
// does not, ERROR_BAD_ARGUMENTS for an empty type mask or a tested field without a valid condition.
// Major, minor, service-pack major and minor are compared together, in that order, with the condition of
// the first of them in the type mask. The machine is a workstation without suites.
BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask, DWORDLONG conditionMask);
#define VER_SET_CONDITION(mask, type, cond) ((mask) = VerSetConditionMask((mask), (type), (cond)))

// TRUE in *wow64 for a 32-bit process of a 64-bit machine. process: GetCurrentProcess() or a process
// handle (children have their parent's bitness); ERROR_INVALID_HANDLE for any other handle.
BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64);
