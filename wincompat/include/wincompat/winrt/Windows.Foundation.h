// Windows.Foundation of the Windows Runtime projection: DateTime, TimeSpan, IReference<T>, PropertyValue,
// IInspectable and TypedEventHandler<Sender, Args> (all in base.h).
#pragma once

#include "wincompat/winrt/base.h"
