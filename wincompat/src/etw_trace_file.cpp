// Writing and reading trace files (format in internal/etw_trace_file.h).
#include "internal/etw_trace_file.h"

#include "internal/etw_state.h"
#include "internal/fs.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using wincompat::testing::TraceFileEvent;
using wincompat::testing::TraceFileField;

// Records are built and parsed by copying raw object bytes with put and take, so the file's byte
// order is the host's.
static_assert(std::endian::native == std::endian::little, "trace files are written in the host's byte order");

namespace wincompat::etw {
namespace {

constexpr char kMagic[8] = {'W', 'C', 'E', 'T', 'R', 'A', 'C', 'E'};
constexpr std::uint32_t kVersion = 1;
// The fixed part of every record is a 4-byte total size, a 4-byte field count, the provider GUID
// and the event header. Each field then adds 8 bytes (its length and its type) plus its data.
constexpr std::size_t kRecordFixedSize = 4 + 4 + sizeof(GUID) + sizeof(EVENT_TRACE_HEADER);

template <class T>
void put(std::string& out, const T& value) {
    // Appends the object's bytes exactly as they lie in memory, so it only suits trivially
    // copyable types.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool take(std::string_view& in, T& value) {
    // If the input is too short, take returns false and leaves both in and value untouched, so
    // callers can stop at the first short read.
    if (in.size() < sizeof value)
        return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    // The loop is needed because write may write fewer bytes than asked. EINTR retries; any other
    // error returns false with errno left for the caller to map.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Threads of one process share the lock of an open file, so they also take this one.
std::mutex& appendMutex() {
    // The mutex is allocated and never deleted, so appends made while static objects are being
    // destroyed still find it.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Opens the file for appending, holding the cross-process lock; writes the file header first when empty.
class LockedTraceFile {
public:
    explicit LockedTraceFile(const fs::path& file) {
        // O_APPEND puts each write at the current end of the file, even while other processes
        // append to it as well.
        m_fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        // When the folder is missing, parent folders are created once and the open is retried. The
        // error from create_directories is ignored because the second open reports any failure.
        if (m_fd < 0 && errno == ENOENT) {
            std::error_code ignored;
            fs::create_directories(file.parent_path(), ignored);
            m_fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        }
        if (m_fd < 0) {
            m_error = win32ErrorFromErrno(errno);
            return;
        }
        // Waits for the exclusive lock, retrying when a signal interrupts the wait. The lock is
        // released when the destructor closes the descriptor.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
            m_error = win32ErrorFromErrno(errno);
            return;
        }
        // The size is checked while the lock is held, so only the first writer of an empty file
        // writes the file header. A failure here is kept in m_error, and append then returns it
        // without writing.
        if (st.st_size == 0) {
            const std::string header = traceFileHeader();
            if (!writeAll(m_fd, header.data(), header.size()))
                m_error = win32ErrorFromErrno(errno);
        }
    }
    LockedTraceFile(const LockedTraceFile&) = delete;
    LockedTraceFile& operator=(const LockedTraceFile&) = delete;
    ~LockedTraceFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    ULONG append(const std::string& record) {
        if (m_error != 0)
            return m_error;
        return writeAll(m_fd, record.data(), record.size()) ? 0 : win32ErrorFromErrno(errno);
    }
    ULONG error() const { return m_error; }

private:
    int m_fd = -1;
    ULONG m_error = 0;
};

std::string fileTimeText(const LARGE_INTEGER& time) {
    constexpr std::int64_t kEpochDifference = 116444736000000000; // 1601 to 1970 in 100 ns
    const std::int64_t ticks = time.QuadPart - kEpochDifference;
    std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
    // Times before 1970 give negative ticks, and integer division truncates toward zero. For
    // example, ticks of -1 give seconds 0 and fraction -1, which are corrected to seconds -1 and
    // fraction 9999999, that is 1969-12-31T23:59:59.9999999Z.
    std::int64_t fraction = ticks % 10000000;
    if (fraction < 0) {
        fraction += 10000000;
        --seconds;
    }
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // Seven fraction digits, because one tick is 100 ns.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07lldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<long long>(fraction));
    return text;
}

// The bytes as text; a final zero byte is dropped, other control characters are escaped.
std::string printable(const std::vector<BYTE>& bytes) {
    std::size_t size = bytes.size();
    if (size > 0 && bytes[size - 1] == 0)
        --size;
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\\')
            text += "\\\\";
        else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            // Escapes the byte as two uppercase hex digits; for example, byte 0x1B becomes \x1B.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else
            text += static_cast<char>(c);
    }
    return text;
}

} // namespace

std::string traceFileHeader() {
    // The file header is the 8-byte magic, the 32-bit version and a 32-bit zero. readTraceFile
    // compares only the magic and skips kTraceFileHeaderSize bytes.
    std::string header(kMagic, sizeof kMagic);
    put(header, kVersion);
    put(header, std::uint32_t{0});
    return header;
}

std::string encodeTraceRecord(const TraceFileEvent& event) {
    // The total length, which counts its own 4 bytes, is computed before anything is written
    // because it is the record's first field. For example, fields of 3 and 5 bytes give
    // kRecordFixedSize + 11 + 13.
    std::size_t size = kRecordFixedSize;
    for (const TraceFileField& field : event.fields)
        size += 8 + field.data.size();
    std::string record;
    record.reserve(size);
    put(record, static_cast<std::uint32_t>(size));
    put(record, static_cast<std::uint32_t>(event.fields.size()));
    put(record, event.provider);
    put(record, event.header);
    for (const TraceFileField& field : event.fields) {
        put(record, static_cast<std::uint32_t>(field.data.size()));
        put(record, field.dataType);
        record.append(reinterpret_cast<const char*>(field.data.data()), field.data.size());
    }
    return record;
}

ULONG appendTraceRecord(const fs::path& file, const std::string& record) {
    // The process-wide mutex is taken before LockedTraceFile takes the file lock. Open, lock,
    // optional header, append and close are repeated for every record.
    std::lock_guard lock(appendMutex());
    LockedTraceFile trace(file);
    return trace.append(record);
}

ULONG createTraceFile(const fs::path& file) {
    std::lock_guard lock(appendMutex());
    // Creates the file and writes its header if it is empty, then returns any error. The temporary
    // closes the file at once.
    return LockedTraceFile(file).error();
}

} // namespace wincompat::etw

namespace wincompat::testing {

bool readTraceFile(const fs::path& file, std::vector<TraceFileEvent>& events) {
    std::string content;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return false;
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string_view rest(content);
    // Content that is too short or has the wrong magic is refused; the version is not checked.
    if (rest.size() < etw::kTraceFileHeaderSize ||
        std::memcmp(rest.data(), etw::kMagic, sizeof etw::kMagic) != 0)
        return false;
    rest.remove_prefix(etw::kTraceFileHeaderSize);
    while (!rest.empty()) {
        std::uint32_t size = 0, count = 0;
        std::string_view record = rest;
        // The declared size must at least cover the fixed part and must not run past the end of
        // the data. The record is then sliced again without its 4 size bytes.
        if (!etw::take(record, size) || size < etw::kRecordFixedSize || size > rest.size())
            return false;
        record = rest.substr(4, size - 4);
        // rest is advanced by the declared size before parsing, so a record's fields can only use
        // that record's bytes.
        rest.remove_prefix(size);
        TraceFileEvent event;
        if (!etw::take(record, count) || !etw::take(record, event.provider) ||
            !etw::take(record, event.header))
            return false;
        // Each field is a length, a type, then that many bytes. On any shortfall the read returns
        // false, but events already appended to events stay there.
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t length = 0;
            TraceFileField field;
            if (!etw::take(record, length) || !etw::take(record, field.dataType) || record.size() < length)
                return false;
            field.data.assign(record.begin(), record.begin() + length);
            record.remove_prefix(length);
            event.fields.push_back(std::move(field));
        }
        // Bytes left over after the last field mean the size and the fields disagree, so the whole
        // file is refused.
        if (!record.empty())
            return false;
        events.push_back(std::move(event));
    }
    return true;
}

std::string describeTraceEvent(const TraceFileEvent& event, bool fields) {
    const EVENT_TRACE_HEADER& header = event.header;
    std::ostringstream out;
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08X", static_cast<unsigned>(header.Flags));
    // The one-line summary shows as text only the data of the last field.
    out << etw::fileTimeText(header.TimeStamp) << " pid " << header.ProcessId << " tid " << header.ThreadId
        << " provider " << etw::guidText(event.provider) << " event " << etw::guidText(header.Guid)
        << " type " << unsigned(header.Class.Type) << " level " << unsigned(header.Class.Level) << " version "
        << header.Class.Version << " flags " << flags << ": "
        << (event.fields.empty() ? std::string() : etw::printable(event.fields.back().data));
    if (fields) {
        // When fields is set, each field follows on its own line in hex, numbered from 1.
        for (std::size_t i = 0; i < event.fields.size(); ++i) {
            const TraceFileField& field = event.fields[i];
            out << "\n  field " << i + 1 << " (" << field.data.size() << " bytes, type " << field.dataType
                << "):";
            for (BYTE byte : field.data) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", byte);
                out << hex;
            }
        }
    }
    return out.str();
}

} // namespace wincompat::testing
