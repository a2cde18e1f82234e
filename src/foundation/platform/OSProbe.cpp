#include "foundation/platform/OSProbe.h"

#include "foundation/platform/Wow64.h"

namespace Tembra::internal {
namespace {

BOOL verifyOne(const VersionCheck& verify, OSVERSIONINFOEXW info, DWORD type, BYTE condition) {
    info.dwOSVersionInfoSize = sizeof(info);
    return verify(&info, type, VerSetConditionMask(0, type, condition));
}

bool platformIs(const VersionCheck& verify, DWORD platformId) {
    OSVERSIONINFOEXW info{};
    info.dwPlatformId = platformId;
    return verifyOne(verify, info, VER_PLATFORMID, VER_EQUAL) != FALSE;
}

bool minorVersionIs(const VersionCheck& verify, DWORD minor, BYTE condition) {
    OSVERSIONINFOEXW info{};
    info.dwMinorVersion = minor;
    return verifyOne(verify, info, VER_MINORVERSION, condition) != FALSE;
}

bool servicePackIs(const VersionCheck& verify, WORD servicePack) {
    OSVERSIONINFOEXW info{};
    info.wServicePackMajor = servicePack;
    return verifyOne(verify, info, VER_SERVICEPACKMAJOR, VER_EQUAL) != FALSE;
}

// The highest service pack to look for on an NT release, 0 for none.
struct NTRelease {
    DWORD osId;
    bool bitness; // the platform value is the OS word size (else 32-bit)
    WORD servicePackStart;
};

NTRelease ntRelease(DWORD major, DWORD minor) {
    if (major <= 4)
        return {OS_ID_WINDOWS_NT4, false, 0};
    if (major == 5)
        return minor == 0 ? NTRelease{OS_ID_WINDOWS_2000, false, 4} : NTRelease{OS_ID_WINDOWS_XP, true, 3};
    if (major == 6) {
        switch (minor) {
        case 0:
            return {OS_ID_WINDOWS_VISTA, true, 2};
        case 1:
            return {OS_ID_WINDOWS_7, true, 1};
        case 2:
            return {OS_ID_WINDOWS_8, true, 0};
        default:
            return {OS_ID_WINDOWS_8_1, true, 0};
        }
    }
    if (major == 10)
        return {OS_ID_WINDOWS_10, true, 0};
    return {OS_ID_NEWER, true, 0};
}

DWORD windows9xId(DWORD minor) {
    if (minor == 0)
        return OS_ID_WINDOWS_95;
    return minor < 90 ? OS_ID_WINDOWS_98 : OS_ID_WINDOWS_ME;
}

WORD probeServicePack(const VersionCheck& verify, WORD start) {
    for (WORD servicePack = start; servicePack >= 1; --servicePack) {
        if (servicePackIs(verify, servicePack))
            return servicePack;
    }
    return 0;
}

} // namespace

bool FindWindows9xMinorVersion(const VersionCheck& verify, DWORD& minor) {
    constexpr DWORD kLimit = 100;
    DWORD bound = 8;
    while (!minorVersionIs(verify, bound, VER_LESS)) {
        if (bound >= kLimit)
            return false;
        bound += 8;
    }
    // The minor version is in [bound - 8, bound - 1]: halve the range twice, then settle on one of two.
    DWORD candidate = bound - 4;
    candidate = minorVersionIs(verify, candidate, VER_LESS) ? candidate - 2 : candidate + 2;
    candidate = minorVersionIs(verify, candidate, VER_LESS) ? candidate - 1 : candidate + 1;
    if (!minorVersionIs(verify, candidate, VER_EQUAL))
        --candidate;
    minor = candidate;
    return true;
}

bool ProbeOperatingSystem(OSInfoValues& values, const VersionCheck& verify) {
    if (platformIs(verify, VER_PLATFORM_WIN32_WINDOWS)) {
        DWORD minor = 0;
        const bool found = FindWindows9xMinorVersion(verify, minor);
        if (found) {
            values.version = OSVersion{4, minor, 0};
            values.osId = windows9xId(minor);
            values.platform = OS_PLATFORM_32BIT;
        }
        values.valid = 1;
        return found;
    }
    if (platformIs(verify, VER_PLATFORM_WIN32_NT)) {
        const DWORD major = values.kernelVersion[0];
        const DWORD minor = values.kernelVersion[1];
        const NTRelease release = ntRelease(major, minor);
        values.version.major = major;
        values.version.minor = minor;
        values.osId = release.osId;
        values.platform = release.bitness ? OperatingSystemBitness() : OS_PLATFORM_32BIT;
        values.version.servicePackMajor = probeServicePack(verify, release.servicePackStart);
        values.valid = 1;
        return true;
    }
    return false;
}

} // namespace Tembra::internal
