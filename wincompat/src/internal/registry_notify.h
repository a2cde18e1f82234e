// Change notification of registry keys. One watcher thread per process (started by the first watch) looks
// at the machine's change counter when this process changes the registry and every few milliseconds for
// changes by other processes; only when the counter moved does it read the stamps of the watched keys.
#pragma once

#include "internal/registry_store.h"
#include "internal/sync.h"

#include <memory>
#include <vector>

namespace wincompat::registry {

// A one-shot watch: the event is set once a change that the filter names reaches one of the keys (with
// subtree, anything below them) after the change counter stood at `baseline`, when a key is deleted, or
// when the handle is closed.
void addWatch(HKEY handle, std::vector<KeyId> keys, bool subtree, DWORD filter, std::uint64_t baseline,
              std::shared_ptr<Event> event);
// The handle was closed: its watches fire.
void handleClosed(HKEY handle);
// This process committed a change.
void changed();

} // namespace wincompat::registry
