// Exits with what GetSystemInfo and GetNativeSystemInfo say of the processor: 2 when the process sees an
// x86 processor, plus 1 when the machine's own is x86; 9 when the two disagree on anything but the
// processor and the address space.
#include "wincompat/windows.h"

int wmain(int, wchar_t**) {
    SYSTEM_INFO own{};
    SYSTEM_INFO native{};
    GetSystemInfo(&own);
    GetNativeSystemInfo(&native);
    if (own.dwPageSize != native.dwPageSize || own.dwAllocationGranularity != native.dwAllocationGranularity)
        return 9;
    const bool ownX86 = own.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL;
    // A 32-bit process has a 32-bit address space.
    if (ownX86 != (reinterpret_cast<DWORD_PTR>(own.lpMaximumApplicationAddress) <= 0xFFFFFFFFu))
        return 9;
    return (ownX86 ? 2 : 0) + (native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? 1 : 0);
}
