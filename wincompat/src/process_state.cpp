// Placeholder until process start-up lands: reads what a parent hands over, with plain defaults.
#include "internal/process_state.h"

#include <cstdlib>
#include <string>

namespace wincompat {

const std::wstring& processCommandLine() {
    static const std::wstring line;
    return line;
}

DWORD processSessionId() {
    const char* env = std::getenv(kEnvSession);
    return env ? static_cast<DWORD>(std::strtoul(env, nullptr, 10)) : 1;
}

bool processIs32Bit() {
    const char* env = std::getenv(kEnvBits32);
    return env && std::string(env) == "1";
}

} // namespace wincompat
