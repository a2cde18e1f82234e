// The kernel object behind a file handle of CreateFileW, shared by the handle calls (filehandle.cpp) and
// the byte-range locks (filelock.cpp).
#pragma once

#include "internal/handle.h"

#include <cstdint>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace wincompat {

struct FileObject : KernelObject {
    FileObject(int descriptor, bool read, bool write) : fd(descriptor), canRead(read), canWrite(write) {}
    ~FileObject() override { close(fd); } // the host drops the description's locks with its last descriptor
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    const int fd;
    const bool canRead;
    const bool canWrite;

    // The byte ranges this handle has locked (offset, length), so that an unlock names one of them.
    struct LockedRange {
        std::uint64_t offset;
        std::uint64_t length;
        bool exclusive;
    };
    std::mutex lockMutex;
    std::vector<LockedRange> lockedRanges;
};

} // namespace wincompat
