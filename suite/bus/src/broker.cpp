#include "ombrel/broker.h"

#include "broker_loop.h"
#include "ombrel/bus_endpoint.h"
#include "ombrel/bus_trace.h"
#include "zmq_context.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ombrel {
namespace {

// One broker for each socket: an exclusive lock on "<socket>.lock", held while the broker lives. Binding
// alone would silently take the socket file over from a running broker.
int lockSocket(const std::filesystem::path& socket) {
    std::filesystem::path lock = socket;
    lock += ".lock";
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + lock.string());
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            throw std::runtime_error("another broker serves " + socket.string());
        throw std::system_error(error, std::generic_category(), "cannot lock " + lock.string());
    }
    return fd;
}

} // namespace

struct Broker::Impl {
    std::filesystem::path socket;
    int lockFd = -1;
    int stopFd = -1;
    zmq::socket_t router;
    std::shared_ptr<BusTrace> trace;
    std::thread thread;

    ~Impl() {
        if (stopFd >= 0)
            close(stopFd);
        if (lockFd >= 0)
            close(lockFd);
    }
};

Broker::Broker(const std::filesystem::path& socket, std::shared_ptr<BusTrace> trace)
    : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    impl.trace = std::move(trace);
    impl.socket = socket.empty() ? busSocketPath() : socket;
    std::string address = ipcAddress(impl.socket);
    std::filesystem::create_directories(impl.socket.parent_path());
    impl.lockFd = lockSocket(impl.socket);

    impl.router = zmq::socket_t(zmqContext(), zmq::socket_type::router);
    impl.router.set(zmq::sockopt::router_mandatory, 1);
    impl.router.set(zmq::sockopt::sndhwm, 0);
    impl.router.set(zmq::sockopt::rcvhwm, 0);
    impl.router.set(zmq::sockopt::linger, 0);
    try {
        impl.router.bind(address);
    } catch (const zmq::error_t& error) {
        throw std::runtime_error("cannot bind " + address + ": " + error.what());
    }
    chmod(impl.socket.c_str(), 0600);

    impl.stopFd = eventfd(0, EFD_CLOEXEC);
    if (impl.stopFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    impl.thread = std::thread([&impl] { BrokerLoop(impl.router, impl.trace.get()).run(impl.stopFd); });
}

Broker::~Broker() {
    stop();
}

void Broker::stop() {
    Impl& impl = *m_impl;
    if (!impl.thread.joinable())
        return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(impl.stopFd, &one, sizeof(one));
    impl.thread.join();
    impl.router.close();
    std::error_code ignored;
    std::filesystem::remove(impl.socket, ignored);
}

const std::filesystem::path& Broker::socketPath() const {
    return m_impl->socket;
}

} // namespace ombrel
