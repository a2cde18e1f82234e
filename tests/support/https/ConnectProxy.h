// An HTTP proxy on 127.0.0.1 for the tests that download from names on their default port: it answers
// "CONNECT host:port" by tunnelling to the local port the test routed that host and port to, and records
// every host and port it was asked for. A process that names it in https_proxy reaches the tests' servers
// under any name and port, 443 included, without a hosts file or a privileged port.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tova::test {

class ConnectProxy {
public:
    // routes: "host:port" (host in lower case) to the local port that serves it. Other targets are
    // answered with 502 and no tunnel.
    explicit ConnectProxy(std::map<std::string, std::uint16_t> routes);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    // "http://127.0.0.1:<port>", for https_proxy.
    std::string url() const;
    // The target of every CONNECT received so far ("images.varnex.com:443"), as asked, in order.
    std::vector<std::string> targets() const;

private:
    void serve();
    void handle(int client);
    // Copies bytes both ways until one side closes or the proxy stops.
    void relay(int client, int server);

    std::map<std::string, std::uint16_t> m_routes;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::thread m_thread;
};

} // namespace tova::test
