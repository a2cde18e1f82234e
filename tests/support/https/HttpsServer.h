// A small HTTPS server on 127.0.0.1 for the tests that download, with certificates made at start-up: a test
// certificate authority, and a server certificate for "localhost", "images.varnex.com", 127.0.0.1 and any
// further names the test gives, signed by it (or, for a server nobody trusts, by an authority of its own
// that is never published).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tova::test {

class HttpsServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        // Sends only this many bytes of the body (announced in full) and drops the connection; -1 sends all.
        long long truncateAfter = -1;
    };

    enum class Trust { TestAuthority, Unknown };

    explicit HttpsServer(Trust trust = Trust::TestAuthority, const std::vector<std::string>& moreNames = {});
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "https://<host>:<port><path>".
    std::string url(const std::string& path, const std::string& host = "localhost") const;
    // The answer to a path (with its query); other paths get a 404 with a short page.
    void setResponse(const std::string& path, Response response);
    // The request lines received so far ("GET /a.png HTTP/1.1"), in order.
    std::vector<std::string> requestLines() const;
    // The User-Agent header of each request, in order.
    std::vector<std::string> userAgents() const;

    // PEM file of the test certificate authority (the same for every server of the process).
    static std::filesystem::path authorityFile();

private:
    void serve();
    void handle(int connection);

    struct Tls;
    Tls* m_tls;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Response> m_responses;
    std::vector<std::string> m_requestLines;
    std::vector<std::string> m_userAgents;
    std::thread m_thread;
};

// A TCP listener on 127.0.0.1 on a port the system picks (*port); the socket closes on exec.
int listenOnLoopback(std::uint16_t* port);

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closedPort();

// A TCP listener on 127.0.0.1 that never accepts and never speaks: connections are made by the system and
// then wait forever.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
};

// Names "images.varnex.com" (and any further names) for 127.0.0.1 in the machine's hosts file.
void writeHostsFile(const std::vector<std::string>& names = {"images.varnex.com"});

} // namespace tova::test
