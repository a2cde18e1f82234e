#include "foundation/Logging/LogBackEndSource.h"

namespace ETWLogging {

std::unique_ptr<CLoggingIf> CSystemLogBackEndSource::makeETWLogging() {
    return newETWLogging();
}

std::unique_ptr<CLoggingIf> CSystemLogBackEndSource::makeFileLogging() {
    return newFileLogging();
}

std::optional<DWORD> CSystemLogBackEndSource::readLoggingMechanism(Tembra::CRegKey* key) {
    return readMachineLoggingMechanism(key);
}

} // namespace ETWLogging
