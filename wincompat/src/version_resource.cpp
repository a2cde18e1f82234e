#include "internal/version_resource.h"

namespace wincompat {

void writeKernel32Version(const std::filesystem::path&, const MachineDescription&) {}

} // namespace wincompat
