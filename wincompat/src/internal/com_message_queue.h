// What COM needs of the thread message queue: making the calling thread's queue, and running a call on
// another thread through its queue (the call runs inside that thread's DispatchMessageW).
#pragma once

#include "wincompat/types.h"

#include <functional>

namespace wincompat::com {

// Makes the calling thread's queue when it has none.
void ensureMessageQueue();
// Posts call to the queue of threadId; false when that thread has no queue. A call that is never
// dispatched (the thread ends first) is dropped unrun.
bool postCall(DWORD threadId, std::function<void()> call);

} // namespace wincompat::com
