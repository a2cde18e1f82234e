// A "screen" record.
#pragma once

#include "messaging/AnalyticsAPI/CFluentTracker.h"
#include "messaging/AnalyticsAPI/CTracker.h"

namespace Ostrel::Analytics::v1 {

class CScreen : public internal::CFluentTracker<CScreen, internal::CTracker> {
public:
    CScreen() : CFluentTracker(L"screen") {}
};

} // namespace Ostrel::Analytics::v1
