// Reports what the OS identification sees of the process's bitness: the exit code is 100 for a 32-bit
// process, plus 10 when it runs under WOW64, plus the platform value.
#include "foundation/platform/OSInfoProxy.h"
#include "foundation/platform/Wow64.h"

#include "wincompat/entry.h"

int wmain(int, wchar_t**) {
    Tembra::internal::OSInfoProxy proxy;
    const bool wow64 = proxy.IsWow64();
    return (Tembra::internal::IsThirtyTwoBitProcess() ? 100 : 0) + (wow64 ? 10 : 0) +
           static_cast<int>(proxy.GetPlatform());
}
