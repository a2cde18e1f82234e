#include "foundation/Logging/CLogger.h"

namespace Tembra {

DWORD RegisterLoggingHandler(ILoggingHandler* handler) {
    return CLogger::RegisterHandler(handler);
}

DWORD UnregisterLoggingHandler(ILoggingHandler* handler) {
    return CLogger::UnregisterHandler(handler);
}

} // namespace Tembra
