// Makes the file back end with its defaults.
#include "foundation/Logging/LogBackEndSource.h"

namespace ETWLogging {

// The file back end is not part of this build yet: no back end.
std::unique_ptr<CLoggingIf> newFileLogging() {
    return nullptr;
}

} // namespace ETWLogging
