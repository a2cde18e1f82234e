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
    // The system describes the processor as the process sees it: an x86 processor to a 32-bit process,
    // on 32-bit Windows and under WOW64 alike.
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM;
}

DWORD OperatingSystemBitness() {
    // The machine as it is, whatever the width of this process.
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_ARM64:
    case PROCESSOR_ARCHITECTURE_IA64:
        return OS_PLATFORM_64BIT;
    default:
        return OS_PLATFORM_32BIT;
    }
}

} // namespace Tembra::internal
