// Makes the ETW back end.
#include "foundation/Logging/CETWLogging.h"
#include "foundation/Logging/LogBackEndSource.h"

namespace ETWLogging {

std::unique_ptr<CLoggingIf> newETWLogging() {
    return std::make_unique<CETWLogging>();
}

} // namespace ETWLogging
