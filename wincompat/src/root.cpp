// Placeholder until the machine root lands: fixed defaults, no mapping.
#include "internal/root.h"

#include <cstdlib>

namespace wincompat {

const std::filesystem::path& machineRoot() {
    static const std::filesystem::path root = [] {
        const char* env = std::getenv("WINCOMPAT_ROOT");
        return std::filesystem::path(env ? env : "/tmp/wincompat");
    }();
    return root;
}

std::filesystem::path runFolder() { return machineRoot() / "run"; }

std::optional<std::filesystem::path> toHostPath(std::wstring_view) { return std::nullopt; }

std::wstring toWindowsPath(const std::filesystem::path& hostPath) { return hostPath.wstring(); }

MachineDescription machineDescription() {
    MachineDescription d;
    d.sessions = {{0, 4, L"Services", L""}, {1, 0, L"Console", L"user"}};
    return d;
}

void writeMachineDescription(const MachineDescription&) {}

} // namespace wincompat
