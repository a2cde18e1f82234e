#include "record_file.h"

#include "internal/root.h"
#include "internal/text.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace tova::telemetry {

std::filesystem::path recordFile() {
    return wincompat::machineRoot() / "telemetry" / "records.jsonl";
}

bool appendRecord(std::wstring_view record) {
    std::filesystem::path file = recordFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::string line = wincompat::toUtf8(record);
    line += '\n';
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = flock(fd, LOCK_EX) == 0;
    for (std::size_t done = 0; written && done < line.size();) {
        ssize_t count = write(fd, line.data() + done, line.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            written = false;
        else
            done += static_cast<std::size_t>(count);
    }
    close(fd); // also releases the lock
    return written;
}

} // namespace tova::telemetry
