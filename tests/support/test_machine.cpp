#include "test_machine.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tova::test {
namespace {

std::filesystem::path makeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tova-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    setenv("WINCOMPAT_ROOT", pattern.c_str(), 1);
    return pattern;
}

struct RootOwner {
    std::filesystem::path root = makeRoot();
    pid_t owner = getpid();
    ~RootOwner() {
        if (getpid() == owner && !std::getenv("TOVA_KEEP_TEST_ROOT")) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
};

RootOwner& owner() {
    static RootOwner instance;
    return instance;
}

// Made before main so that no wincompat call of a test can see another machine.
[[maybe_unused]] const bool made = (owner(), true);

} // namespace

const std::filesystem::path& testMachineRoot() {
    return owner().root;
}

} // namespace tova::test
