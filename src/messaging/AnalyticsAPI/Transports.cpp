#include "messaging/AnalyticsAPI/Transports.h"

#include "messaging/AnalyticsAPI/CLegacyTransport.h"
#include "messaging/AnalyticsAPI/CNullTransport.h"

namespace Ostrel::Analytics {

TransportList customTransports;
TransportList defaultTransports = {std::make_shared<CLegacyTransport>(), std::make_shared<CNullTransport>()};

} // namespace Ostrel::Analytics
