#include "ConnectProxy.h"

#include "HttpsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tova::test {
namespace {

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sendText(int fd, const std::string& text) {
    return sendAll(fd, text.data(), text.size());
}

int connectToLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const std::string kRefused = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

} // namespace

ConnectProxy::ConnectProxy(std::map<std::string, std::uint16_t> routes) : m_routes(std::move(routes)) {
    if (::pipe2(m_stop, O_CLOEXEC) != 0)
        throw std::runtime_error("test proxy: pipe");
    m_listener = listenOnLoopback(&m_port);
    m_thread = std::thread([this] { serve(); });
}

ConnectProxy::~ConnectProxy() {
    const char stop = 's';
    (void)!::write(m_stop[1], &stop, 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

std::string ConnectProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> ConnectProxy::targets() const {
    std::lock_guard lock(m_mutex);
    return m_targets;
}

void ConnectProxy::serve() {
    for (;;) {
        pollfd waits[] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0)
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        handle(client);
        ::close(client);
    }
}

void ConnectProxy::handle(int client) {
    // The client sends nothing after its request until the tunnel is answered.
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        request.append(chunk, static_cast<size_t>(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    if (line.rfind("CONNECT ", 0) != 0) {
        sendText(client, kRefused);
        return;
    }
    const std::string target = line.substr(8, line.find(' ', 8) - 8);
    {
        std::lock_guard lock(m_mutex);
        m_targets.push_back(target);
    }
    std::string key = target;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto route = m_routes.find(key);
    const int server = route == m_routes.end() ? -1 : connectToLoopback(route->second);
    if (server < 0) {
        sendText(client, kRefused);
        return;
    }
    if (sendText(client, "HTTP/1.1 200 Connection established\r\n\r\n"))
        relay(client, server);
    ::close(server);
}

void ConnectProxy::relay(int client, int server) {
    char buffer[16384];
    for (;;) {
        pollfd waits[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0 || waits[2].revents != 0)
            return;
        for (int side = 0; side < 2; ++side) {
            if (waits[side].revents == 0)
                continue;
            const ssize_t n = ::recv(waits[side].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(waits[1 - side].fd, buffer, static_cast<size_t>(n)))
                return;
        }
    }
}

} // namespace tova::test
