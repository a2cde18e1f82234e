// Makes the file back end with its defaults.
#include "foundation/Logging/CLogging.h"
#include "foundation/Logging/LogBackEndSource.h"

namespace ETWLogging {

std::unique_ptr<CLoggingIf> newFileLogging() {
    return std::make_unique<CLogging>();
}

} // namespace ETWLogging
