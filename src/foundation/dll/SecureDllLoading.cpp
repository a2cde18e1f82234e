#include "foundation/dll/SecureDllLoading.h"

namespace Ostrel {

bool initializeSecureDllLoading(const SecureDllLoadingCalls& calls) {
    HMODULE kernel32 = calls.getModuleHandle(L"kernel32.dll");
    if (kernel32 == nullptr)
        return false;
    FARPROC address = calls.getProcAddress(kernel32, "SetDefaultDllDirectories");
    if (address == nullptr)
        return false;
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories =
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(address));
    return setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) == 1;
}

} // namespace Ostrel

bool initializeSecureDllLoading() {
    return Ostrel::initializeSecureDllLoading(Ostrel::SecureDllLoadingCalls{});
}
