// The process-wide transport lists, made before any send and kept until exit. customTransports is
// consulted first and is empty in this system; defaultTransports holds the COM server's transport, then
// the null transport.
#pragma once

#include "messaging/AnalyticsAPI/ITransport.h"

namespace Ostrel::Analytics {

extern TransportList customTransports;
extern TransportList defaultTransports;

} // namespace Ostrel::Analytics
