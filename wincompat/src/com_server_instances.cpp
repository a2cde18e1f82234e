// The files through which local servers announce themselves in <root>/run/com, and the liveness test: a
// server holds an exclusive lock on its lock file for as long as its process lives, so a lock that can be
// taken means the server is gone (whatever became of its process id).
#include "internal/com_server.h"
#include "internal/root.h"
#include "internal/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

namespace wincompat::com {
namespace {

constexpr std::string_view kClassSuffix = ".class";

std::string guidText(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return toUtf8(text);
}

void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

} // namespace

fs::path serversFolder() {
    return runFolder() / "com";
}

fs::path instanceSocket(const std::string& instance) {
    return serversFolder() / (instance + ".ipc");
}

fs::path instanceLock(const std::string& instance) {
    return serversFolder() / (instance + ".lock");
}

fs::path classFile(REFCLSID clsid, const std::string& instance) {
    return serversFolder() / (guidText(clsid) + "." + instance + std::string(kClassSuffix));
}

bool instanceAlive(const std::string& instance) {
    int fd = ::open(instanceLock(instance).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::vector<std::string> instancesServing(REFCLSID clsid) {
    const std::string prefix = guidText(clsid) + ".";
    std::vector<std::string> live;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(serversFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + kClassSuffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(kClassSuffix))
            continue;
        std::string instance = name.substr(prefix.size(), name.size() - prefix.size() - kClassSuffix.size());
        if (instanceAlive(instance)) {
            live.push_back(std::move(instance));
        } else {
            removeQuietly(entry.path());
            removeQuietly(instanceSocket(instance));
            removeQuietly(instanceLock(instance));
        }
    }
    return live;
}

} // namespace wincompat::com
