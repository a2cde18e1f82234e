// Makes the ETW back end.
#include "foundation/Logging/LogBackEndSource.h"

namespace ETWLogging {

// The ETW back end is not part of this build yet: no back end.
std::unique_ptr<CLoggingIf> newETWLogging() {
    return nullptr;
}

} // namespace ETWLogging
