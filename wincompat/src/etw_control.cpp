// The control channel: a ZeroMQ reply socket per provider process in <root>/run/etw/<pid>-<start>.ipc (the
// process id and its start time, which tells a live owner from a process that reuses the id), served by a
// thread of that process for the rest of its life; the controller sends one request per process and waits for
// the answer (the number of callbacks that ran).
#include "internal/etw_control.h"

#include "internal/etw_process.h"
#include "internal/root.h"

#include "wincompat/errors.h"

#include <zmq.hpp>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wincompat::etw {
namespace {

// The owner of an endpoint is alive and serves it until it ends: these only bound a wait for a process that
// is stuck or ending.
constexpr int kSendTimeoutMs = 10000;
constexpr int kReplyTimeoutMs = 30000;
constexpr std::size_t kFixedRequestSize = 1 + sizeof(GUID) + 2 + 1 + 4;

zmq::context_t& context() {
    // Never destroyed: the control thread serves until the process ends.
    static zmq::context_t* instance = new zmq::context_t(1);
    return *instance;
}

fs::path endpointsFolder() {
    return runFolder() / "etw";
}

std::optional<std::string> ipcAddress(const fs::path& socket) {
    const std::string path = socket.string();
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return "ipc://" + path;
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

bool interrupted(const zmq::error_t& error) {
    return error.num() == EINTR;
}

void serve(zmq::socket_t socket) {
    for (;;) {
        zmq::message_t message;
        try {
            if (!socket.recv(message))
                continue;
        } catch (const zmq::error_t& error) {
            if (interrupted(error))
                continue;
            return; // the context is going away
        }
        std::uint32_t reached = 0;
        try {
            if (auto request = decodeControlRequest(message.to_string_view()))
                reached = deliverControlRequest(*request);
        } catch (...) {
            // A callback that throws ends its own delivery, not the service.
        }
        for (;;) {
            try {
                socket.send(zmq::buffer(&reached, sizeof reached), zmq::send_flags::none);
                break;
            } catch (const zmq::error_t& error) {
                if (!interrupted(error))
                    return;
            }
        }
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

std::optional<unsigned> sendTo(const std::string& address, const std::string& request) {
    try {
        zmq::socket_t socket(context(), zmq::socket_type::req);
        socket.set(zmq::sockopt::linger, 0);
        socket.set(zmq::sockopt::immediate, true);
        socket.set(zmq::sockopt::sndtimeo, kSendTimeoutMs);
        socket.set(zmq::sockopt::rcvtimeo, kReplyTimeoutMs);
        socket.connect(address);
        for (;;) {
            try {
                if (!socket.send(zmq::buffer(request), zmq::send_flags::none))
                    return std::nullopt; // not taken in time
                break;
            } catch (const zmq::error_t& error) {
                if (!interrupted(error))
                    throw;
            }
        }
        zmq::message_t reply;
        for (;;) {
            try {
                if (!socket.recv(reply) || reply.size() != sizeof(std::uint32_t))
                    return std::nullopt;
                break;
            } catch (const zmq::error_t& error) {
                if (!interrupted(error))
                    throw;
            }
        }
        std::uint32_t reached = 0;
        std::memcpy(&reached, reply.data(), sizeof reached);
        return reached;
    } catch (const zmq::error_t&) {
        return std::nullopt;
    }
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
    const auto address = ipcAddress(file);
    if (!address)
        return ERROR_FILENAME_EXCED_RANGE;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return ERROR_PATH_NOT_FOUND;
    try {
        zmq::socket_t socket(context(), zmq::socket_type::rep);
        socket.set(zmq::sockopt::linger, 0);
        socket.bind(*address);
        std::thread(serve, std::move(socket)).detach();
    } catch (const zmq::error_t&) {
        return ERROR_GEN_FAILURE;
    } catch (const std::system_error&) {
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
        if (auto address = ipcAddress(file))
            if (auto count = sendTo(*address, bytes))
                reached += *count;
    }
    return reached;
}

} // namespace wincompat::etw
