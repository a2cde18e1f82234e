// A local server's endpoint: the instance's lock and socket, and the thread that receives requests,
// hands them to the class table or the object stubs, and sends the replies that come back from the
// apartment threads.
#include "internal/com_server.h"
#include "internal/root.h"

#include "wincompat/errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "internal/zmq.h"
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace wincompat::com {
namespace {

constexpr const char* kWakeAddress = "inproc://wincompat-com-replies";

struct Endpoint {
    std::mutex mutex;
    bool started = false;
    std::string instance;
    std::set<fs::path> announced;

    // Replies waiting for the server thread, which alone uses the server socket.
    std::mutex replyMutex;
    std::deque<std::pair<std::string, std::string>> replies; // client identity, reply
    std::unique_ptr<zmq::socket_t> wakeSender;
};

Endpoint& endpoint() {
    static auto* instance = new Endpoint; // the server thread uses it until the process ends
    return *instance;
}

void removeOwnFiles() {
    Endpoint& own = endpoint();
    std::lock_guard lock(own.mutex);
    std::error_code ignored;
    for (const auto& file : own.announced)
        fs::remove(file, ignored);
    fs::remove(instanceSocket(own.instance), ignored);
    fs::remove(instanceLock(own.instance), ignored);
}

void queueReply(const std::string& identity, std::string reply) {
    Endpoint& own = endpoint();
    std::lock_guard lock(own.replyMutex);
    own.replies.emplace_back(identity, std::move(reply));
    try {
        own.wakeSender->send(zmq::message_t(), zmq::send_flags::dontwait);
    } catch (const zmq::error_t&) {
        // The server thread drains the queue on every wake; a lost wake is caught by the next one.
    }
}

std::string failure(HRESULT result) {
    return WireWriter().i32(result).bytes();
}

void dispatch(const std::string& identity, std::string request) {
    auto done = [identity](std::string reply) { queueReply(identity, std::move(reply)); };
    WireReader reader(request);
    std::uint8_t operation = 0;
    reader.u8(operation);
    switch (static_cast<Operation>(operation)) {
    case Operation::CreateInstance: {
        CLSID clsid{};
        IID iid{};
        if (!reader.guid(clsid) || !reader.guid(iid) || !reader.atEnd())
            return done(failure(E_INVALIDARG));
        return serveCreateInstance(clsid, iid, std::move(done));
    }
    case Operation::Release:
    case Operation::Activate:
        return serveObjectCall(static_cast<Operation>(operation), std::move(request), std::move(done));
    }
    done(failure(E_INVALIDARG));
}

void sendReplies(zmq::socket_t& server) {
    Endpoint& own = endpoint();
    std::deque<std::pair<std::string, std::string>> ready;
    {
        std::lock_guard lock(own.replyMutex);
        ready.swap(own.replies);
    }
    for (auto& [identity, reply] : ready) {
        try {
            server.send(zmq::buffer(identity), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
            server.send(zmq::buffer(reply), zmq::send_flags::dontwait);
        } catch (const zmq::error_t&) {
            // The client went away; its reply goes nowhere.
        }
    }
}

void serve(zmq::socket_t server, zmq::socket_t wake) {
    for (;;) {
        zmq::pollitem_t items[] = {{server.handle(), 0, ZMQ_POLLIN, 0}, {wake.handle(), 0, ZMQ_POLLIN, 0}};
        try {
            zmq::poll(items, 2, std::chrono::milliseconds(-1));
        } catch (const zmq::error_t& error) {
            if (error.num() == EINTR)
                continue;
            return;
        }
        try {
            if (items[1].revents & ZMQ_POLLIN) {
                zmq::message_t ignored;
                while (wake.recv(ignored, zmq::recv_flags::dontwait))
                    ;
            }
            sendReplies(server);
            if (items[0].revents & ZMQ_POLLIN) {
                // ROUTER: the client's identity frame, then the request (one frame).
                std::vector<zmq::message_t> parts;
                while (zmq::recv_multipart(server, std::back_inserter(parts), zmq::recv_flags::dontwait)) {
                    if (parts.size() >= 2)
                        dispatch(parts[0].to_string(), parts[1].to_string());
                    parts.clear();
                }
            }
        } catch (const zmq::error_t& error) {
            if (error.num() != EINTR)
                return;
        }
    }
}

std::string newInstanceId() {
    std::random_device random;
    char text[32];
    std::snprintf(text, sizeof text, "%d-%08x", static_cast<int>(::getpid()), random());
    return text;
}

} // namespace

zmq::context_t& comContext() {
    static auto* context = new zmq::context_t(1);
    return *context;
}

HRESULT ownInstance(std::string& instance) {
    Endpoint& own = endpoint();
    std::lock_guard lock(own.mutex);
    if (own.started) {
        instance = own.instance;
        return S_OK;
    }
    std::error_code error;
    fs::create_directories(serversFolder(), error);
    if (error)
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const std::string id = newInstanceId();
    const fs::path socket = instanceSocket(id);
    if (socket.string().size() >= sizeof(sockaddr_un::sun_path))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    int fd = ::open(instanceLock(id).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return E_FAIL;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    try {
        zmq::socket_t server(comContext(), zmq::socket_type::router);
        server.set(zmq::sockopt::linger, 0);
        server.bind("ipc://" + socket.string());
        zmq::socket_t wake(comContext(), zmq::socket_type::pull);
        wake.bind(kWakeAddress);
        own.wakeSender = std::make_unique<zmq::socket_t>(comContext(), zmq::socket_type::push);
        own.wakeSender->set(zmq::sockopt::linger, 0);
        own.wakeSender->connect(kWakeAddress);
        std::thread(serve, std::move(server), std::move(wake)).detach();
    } catch (const zmq::error_t&) {
        ::close(fd);
        fs::remove(instanceLock(id), error);
        return E_FAIL;
    } catch (const std::system_error&) {
        ::close(fd);
        fs::remove(instanceLock(id), error);
        return E_OUTOFMEMORY;
    }
    own.instance = id;
    own.started = true;
    std::atexit(removeOwnFiles);
    instance = id;
    return S_OK;
}

void announceClass(REFCLSID clsid, bool available) {
    Endpoint& own = endpoint();
    std::lock_guard lock(own.mutex);
    if (!own.started)
        return;
    const fs::path file = classFile(clsid, own.instance);
    std::error_code ignored;
    if (available) {
        if (FILE* created = std::fopen(file.c_str(), "w"))
            std::fclose(created);
        own.announced.insert(file);
    } else {
        fs::remove(file, ignored);
        own.announced.erase(file);
    }
}

} // namespace wincompat::com
