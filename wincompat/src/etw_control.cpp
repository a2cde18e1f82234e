// The control channel: a Unix sequenced-packet socket per provider process in
// <root>/run/etw/<pid>-<start>.ipc (the process id and its start time, which tells a live owner from a
// process that reuses the id), served by a thread of that process for the rest of its life; the controller
// connects once per process, sends one request and waits for the answer (the number of callbacks that ran). A
// packet socket keeps each request whole, so no framing is needed.
#include "internal/etw_control.h"

#include "internal/etw_process.h"
#include "internal/root.h"

#include "wincompat/errors.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wincompat::etw {
namespace {

// The owner of an endpoint is alive and serves it until it ends: these only bound a wait for a process that
// is stuck or ending.
constexpr int kSendTimeoutMs = 10000;
constexpr int kReplyTimeoutMs = 30000;
// How long the service waits for the request of a controller that connected.
constexpr int kRequestTimeoutMs = 10000;
// The largest request: the fixed part and a trace file's path.
constexpr std::size_t kMaxRequestSize = 64 * 1024;
constexpr std::size_t kFixedRequestSize = 1 + sizeof(GUID) + 2 + 1 + 4;

// A socket descriptor closed when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd = -1) : m_fd(fd) {}
    Socket(Socket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Socket& operator=(Socket&&) = delete;
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

void setTimeout(int fd, int option, int milliseconds) {
    timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout);
}

fs::path endpointsFolder() {
    return runFolder() / "etw";
}

std::optional<sockaddr_un> socketAddress(const fs::path& socket) {
    const std::string path = socket.string();
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

template <class T>
void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T get(std::string_view& in) {
    T value;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return value;
}

struct Endpoint {
    std::mutex mutex;
    bool started = false;
    pid_t owner = 0;
    fs::path file;
};

Endpoint& endpoint() {
    static Endpoint* instance = new Endpoint;
    return *instance;
}

void removeOwnEndpoint() {
    Endpoint& own = endpoint();
    if (own.started && own.owner == ::getpid())
        ::unlink(own.file.c_str());
}

void sendAnswer(const Socket& connection, std::uint32_t reached) {
    ssize_t sent;
    do
        sent = ::send(connection.fd(), &reached, sizeof reached, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
}

// Runs the control callbacks of one controller's request and answers it.
void answer(const Socket& connection) {
    setTimeout(connection.fd(), SO_RCVTIMEO, kRequestTimeoutMs);
    setTimeout(connection.fd(), SO_SNDTIMEO, kSendTimeoutMs);
    std::string buffer(kMaxRequestSize, '\0');
    ssize_t size;
    do
        size = ::recv(connection.fd(), buffer.data(), buffer.size(), MSG_TRUNC);
    while (size < 0 && errno == EINTR);
    if (size <= 0 || static_cast<std::size_t>(size) > buffer.size())
        return; // nothing, or a request larger than any valid one
    // The answer is sent within the delivery, which UnregisterTraceGuids waits for: a provider that
    // unregisters and ends as soon as its callback ran has answered by then.
    bool answered = false;
    try {
        if (auto request =
                decodeControlRequest(std::string_view(buffer.data(), static_cast<std::size_t>(size))))
            deliverControlRequest(*request, [&](unsigned reached) {
                sendAnswer(connection, reached);
                answered = true;
            });
    } catch (...) {
        // A callback that throws ends its own delivery, not the service.
    }
    if (!answered)
        sendAnswer(connection, 0);
}

void serve(Socket listener) {
    for (;;) {
        Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.valid())
            answer(connection);
        else if (errno != EINTR && errno != ECONNABORTED && errno != EMFILE && errno != ENFILE &&
                 errno != ENOBUFS && errno != ENOMEM)
            return;
    }
}

// When the process started (clock ticks since boot, from /proc/<pid>/stat); empty when it does not exist.
std::string processStart(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return {};
    const size_t name = stat.rfind(')'); // the command name may hold blanks and parentheses
    if (name == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) // the start time is the 22nd field
        if (i == 22)
            return field;
    return {};
}

std::string endpointName(pid_t pid) {
    return std::to_string(pid) + "-" + processStart(pid) + ".ipc";
}

// True when the endpoint's process still runs: "<pid>-<start>.ipc" with that process's start time.
bool endpointOwnerRuns(const fs::path& file) {
    if (file.extension() != ".ipc")
        return false;
    const std::string stem = file.stem().string();
    const size_t dash = stem.find('-');
    long pid = 0;
    auto [end, error] = std::from_chars(stem.data(), stem.data() + dash, pid);
    if (dash == std::string::npos || error != std::errc() || end != stem.data() + dash || pid <= 0)
        return false;
    const std::string start = processStart(static_cast<pid_t>(pid));
    return !start.empty() && stem.substr(dash + 1) == start;
}

std::optional<unsigned> sendTo(const sockaddr_un& address, const std::string& request) {
    Socket socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return std::nullopt;
    // A full listen queue makes the connection wait, within the send time-out.
    setTimeout(socket.fd(), SO_SNDTIMEO, kSendTimeoutMs);
    setTimeout(socket.fd(), SO_RCVTIMEO, kReplyTimeoutMs);
    int result;
    do
        result = ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return std::nullopt;
    ssize_t sent;
    do
        sent = ::send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(request.size()))
        return std::nullopt; // not taken in time
    std::uint32_t reached = 0;
    ssize_t size;
    do
        size = ::recv(socket.fd(), &reached, sizeof reached, MSG_TRUNC);
    while (size < 0 && errno == EINTR);
    if (size != static_cast<ssize_t>(sizeof reached))
        return std::nullopt;
    return reached;
}

} // namespace

std::string encodeControlRequest(const ControlRequest& request) {
    std::string bytes;
    put(bytes, static_cast<std::uint8_t>(request.enable ? 1 : 0));
    put(bytes, request.provider);
    put(bytes, request.loggerId);
    put(bytes, request.level);
    put(bytes, request.flags);
    bytes += request.traceFile.string();
    return bytes;
}

std::optional<ControlRequest> decodeControlRequest(std::string_view bytes) {
    if (bytes.size() < kFixedRequestSize)
        return std::nullopt;
    ControlRequest request;
    const auto enable = get<std::uint8_t>(bytes);
    if (enable > 1)
        return std::nullopt;
    request.enable = enable == 1;
    request.provider = get<GUID>(bytes);
    request.loggerId = get<USHORT>(bytes);
    request.level = get<UCHAR>(bytes);
    request.flags = get<ULONG>(bytes);
    request.traceFile = fs::path(std::string(bytes));
    if (request.loggerId == 0 || request.traceFile.empty())
        return std::nullopt;
    return request;
}

ULONG ensureControlEndpoint() {
    Endpoint& own = endpoint();
    std::lock_guard lock(own.mutex);
    const pid_t self = ::getpid();
    if (own.started && own.owner == self)
        return ERROR_SUCCESS;
    const fs::path file = endpointsFolder() / endpointName(self);
    const auto address = socketAddress(file);
    if (!address)
        return ERROR_FILENAME_EXCED_RANGE;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return ERROR_PATH_NOT_FOUND;
    Socket listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!listener.valid())
        return ERROR_NOT_ENOUGH_MEMORY;
    ::unlink(file.c_str()); // left by an earlier process with this id and start time, which cannot run
    if (::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(listener.fd(), SOMAXCONN) != 0)
        return ERROR_GEN_FAILURE;
    try {
        std::thread(serve, std::move(listener)).detach();
    } catch (const std::system_error&) {
        ::unlink(file.c_str());
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const bool first = !own.started;
    own.started = true;
    own.owner = self;
    own.file = file;
    if (first)
        std::atexit(removeOwnEndpoint);
    return ERROR_SUCCESS;
}

unsigned sendControlRequest(const ControlRequest& request) {
    const std::string bytes = encodeControlRequest(request);
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(endpointsFolder(), error))
        files.push_back(entry.path());
    unsigned reached = 0;
    for (const fs::path& file : files) {
        if (file.extension() != ".ipc")
            continue;
        if (!endpointOwnerRuns(file)) {
            ::unlink(file.c_str()); // its process has ended
            continue;
        }
        if (auto address = socketAddress(file))
            if (auto count = sendTo(*address, bytes))
                reached += *count;
    }
    return reached;
}

} // namespace wincompat::etw
