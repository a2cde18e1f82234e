#include "foundation/platform/Wow64.h"

#include "foundation/platform/OSProbe.h"

namespace Tembra::internal {

bool QueryIsWow64() {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32");
    if (kernel32 == nullptr)
        return false;
    FARPROC address = GetProcAddress(kernel32, "IsWow64Process");
    if (address == nullptr)
        return false;
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(address));
    BOOL wow64 = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &wow64))
        return false;
    return wow64 == TRUE;
}

bool IsThirtyTwoBitProcess() {
    // A program of this machine is 32-bit when it runs as a 32-bit process, which the platform reports
    // through WOW64.
    return QueryIsWow64();
}

DWORD OperatingSystemBitness() {
    if (!IsThirtyTwoBitProcess())
        return OS_PLATFORM_64BIT;
    return QueryIsWow64() ? OS_PLATFORM_64BIT : OS_PLATFORM_32BIT;
}

} // namespace Tembra::internal
