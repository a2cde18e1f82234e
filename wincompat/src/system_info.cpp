// GetSystemInfo and GetNativeSystemInfo, answered from the machine description and the process's width.
#include "internal/process_state.h"
#include "internal/root.h"

#include "wincompat/sysinfo.h"

#include <thread>

namespace {

void describe(bool thirtyTwoBit, LPSYSTEM_INFO info) {
    if (info == nullptr)
        return;
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = thirtyTwoBit ? PROCESSOR_ARCHITECTURE_INTEL : PROCESSOR_ARCHITECTURE_AMD64;
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<DWORD_PTR>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(
        thirtyTwoBit ? static_cast<DWORD_PTR>(0x7FFEFFFF) : static_cast<DWORD_PTR>(0x7FFFFFFEFFFF));
    const unsigned processors = std::thread::hardware_concurrency();
    info->dwNumberOfProcessors = processors == 0 ? 1 : (processors > 32 && thirtyTwoBit ? 32 : processors);
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64
                                      ? ~static_cast<DWORD_PTR>(0)
                                      : (static_cast<DWORD_PTR>(1) << info->dwNumberOfProcessors) - 1;
    info->dwProcessorType = thirtyTwoBit ? PROCESSOR_INTEL_PENTIUM : PROCESSOR_AMD_X8664;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

} // namespace

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
    // 32-bit Windows runs 32-bit processes only.
    describe(wincompat::processIs32Bit() || !wincompat::machineDescription().is64Bit, info);
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) {
    describe(!wincompat::machineDescription().is64Bit, info);
}
