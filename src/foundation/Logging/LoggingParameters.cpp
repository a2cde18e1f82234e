#include "foundation/Logging/LoggingParameters.h"

#include "foundation/Logging/OwnModule.h"

#include <mutex>

namespace ETWLogging {
namespace {

struct StoredIdentity {
    std::mutex mutex;
    LoggingIdentity identity;
    bool set = false;
};

StoredIdentity& storedIdentity() {
    static StoredIdentity* stored = new StoredIdentity; // never destroyed: read by logging at exit
    return *stored;
}

std::optional<std::wstring> optionalText(const wchar_t* text) {
    if (text == nullptr)
        return std::nullopt;
    return std::wstring(text);
}

} // namespace

void setLoggingParameters(const wchar_t* application, const wchar_t* group, HMODULE module,
                          const wchar_t* host, int override) {
    LoggingIdentity identity;
    identity.application = optionalText(application);
    identity.group = optionalText(group);
    identity.module = module != nullptr ? module : getOwnModuleHandle();
    identity.host = optionalText(host);
    identity.override = override;

    StoredIdentity& stored = storedIdentity();
    std::lock_guard lock(stored.mutex);
    stored.identity = std::move(identity);
    stored.set = true;
}

LoggingIdentity loggingIdentity() {
    StoredIdentity& stored = storedIdentity();
    {
        std::lock_guard lock(stored.mutex);
        if (stored.set)
            return stored.identity;
    }
    LoggingIdentity defaults;
    defaults.module = getOwnModuleHandle();
    return defaults;
}

} // namespace ETWLogging
