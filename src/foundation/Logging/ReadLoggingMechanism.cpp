// Reads the DWORD "Logging Mechanism": from the given key, else from HKLM "SOFTWARE\Varnex\Logging" opened
// for reading as a scrambled key (the value is stored scrambled).
#include "foundation/Logging/LogBackEndSource.h"

#include "foundation/config/CObfuscatedRegKey.h"

namespace ETWLogging {

std::optional<DWORD> readMachineLoggingMechanism(Tembra::CRegKey* key) {
    Tembra::CObfuscatedRegKey machineKey;
    if (key == nullptr) {
        if (machineKey.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex\\Logging", KEY_READ) != ERROR_SUCCESS)
            return std::nullopt;
        key = &machineKey;
    }
    DWORD mechanism = 0;
    if (key->QueryDWORDValue(L"Logging Mechanism", mechanism) != ERROR_SUCCESS)
        return 0;
    return mechanism;
}

} // namespace ETWLogging
