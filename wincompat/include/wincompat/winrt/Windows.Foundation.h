// Windows.Foundation of the Windows Runtime projection: DateTime, TimeSpan, IReference<T>, PropertyValue,
// IInspectable and TypedEventHandler<Sender, Args> (all in base.h).
#pragma once

#ifdef _WIN32
#include <winrt/Windows.Foundation.h>
#else

#include "wincompat/winrt/base.h"

#endif // _WIN32
