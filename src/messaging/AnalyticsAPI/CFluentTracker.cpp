#include "messaging/AnalyticsAPI/CFluentTracker.h"

#include "foundation/Logging/Log.h"

namespace Ostrel::Analytics::internal {

bool AcceptDimension(const std::wstring& name, const std::wstring& value) {
    if (name.rfind(L"__", 0) != 0)
        return true;
    TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING, L"Illegal request to add private dimension ('%s ='%s') - Ignored",
             name.c_str(), value.c_str());
    return false;
}

void RejectNullDimensionName() {
    TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING, L"Adding dimension with a [null] name - ignored.");
}

} // namespace Ostrel::Analytics::internal
