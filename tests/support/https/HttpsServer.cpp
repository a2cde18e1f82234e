#include "HttpsServer.h"

#include "test_machine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace tova::test {
namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test server: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "certificate extension");
    X509_EXTENSION_free(extension);
}

// A key pair and its certificate; a null issuer makes a self-signed authority.
struct Identity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    // moreNames: host names the server certificate holds besides localhost, images.varnex.com and 127.0.0.1.
    Identity(const char* commonName, const Identity* issuer, bool authority,
             const std::vector<std::string>& moreNames = {}) {
        static long serial = 1;
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        check(key != nullptr && cert != nullptr, "key generation");
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3650L * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509* issuerCert = issuer ? issuer->cert : cert;
        X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
        addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
        if (authority) {
            addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
            addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
            addExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
            addExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
            std::string names = "DNS:localhost,DNS:images.varnex.com,IP:127.0.0.1";
            for (const std::string& name : moreNames)
                names += ",DNS:" + name;
            addExtension(cert, issuerCert, NID_subject_alt_name, names.c_str());
            addExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
        }
        check(X509_sign(cert, issuer ? issuer->key : key, EVP_sha256()) > 0, "signing");
    }
    ~Identity() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

struct Authorities {
    Identity trusted{"Tova Test Authority", nullptr, true};
    Identity unknown{"Unpublished Authority", nullptr, true};
    std::filesystem::path file;

    Authorities() {
        file = testMachineRoot() / ("test-authority-" + std::to_string(::getpid()) + ".pem");
        FILE* out = std::fopen(file.c_str(), "w");
        check(out != nullptr && PEM_write_X509(out, trusted.cert) == 1, "writing the authority");
        std::fclose(out);
    }
};

Authorities& authorities() {
    static Authorities* instance = new Authorities;
    return *instance;
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

bool writeAll(SSL* ssl, const char* data, size_t size) {
    while (size > 0) {
        const int n = SSL_write(ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 16)));
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

struct HttpsServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free(context); }
};

HttpsServer::HttpsServer(Trust trust, const std::vector<std::string>& moreNames) : m_tls(new Tls) {
    std::signal(SIGPIPE, SIG_IGN);
    const Authorities& all = authorities();
    const Identity& issuer = trust == Trust::TestAuthority ? all.trusted : all.unknown;
    const Identity leaf("localhost", &issuer, false, moreNames);
    m_tls->context = SSL_CTX_new(TLS_server_method());
    check(m_tls->context != nullptr, "TLS context");
    check(SSL_CTX_use_certificate(m_tls->context, leaf.cert) == 1, "server certificate");
    check(SSL_CTX_use_PrivateKey(m_tls->context, leaf.key) == 1, "server key");
    m_listener = listenOnLoopback(&m_port);
    m_thread = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
    delete m_tls;
}

std::string HttpsServer::url(const std::string& path, const std::string& host) const {
    return "https://" + host + ":" + std::to_string(m_port) + path;
}

void HttpsServer::setResponse(const std::string& path, Response response) {
    std::lock_guard lock(m_mutex);
    m_responses[path] = std::move(response);
}

std::vector<std::string> HttpsServer::requestLines() const {
    std::lock_guard lock(m_mutex);
    return m_requestLines;
}

std::vector<std::string> HttpsServer::userAgents() const {
    std::lock_guard lock(m_mutex);
    return m_userAgents;
}

std::filesystem::path HttpsServer::authorityFile() {
    return authorities().file;
}

void HttpsServer::serve() {
    for (;;) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return; // shut down
        handle(connection);
        ::close(connection);
    }
}

void HttpsServer::handle(int connection) {
    SSL* ssl = SSL_new(m_tls->context);
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0)
            break;
        request.append(chunk, static_cast<size_t>(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    std::string agent;
    if (size_t at = request.find("\r\nUser-Agent: "); at != std::string::npos) {
        at += 14;
        agent = request.substr(at, request.find("\r\n", at) - at);
    }
    const size_t pathStart = line.find(' ') + 1;
    const std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);

    Response response{404, "<html><body>Not Found</body></html>"};
    {
        std::lock_guard lock(m_mutex);
        m_requestLines.push_back(line);
        m_userAgents.push_back(agent);
        if (auto it = m_responses.find(path); it != m_responses.end())
            response = it->second;
    }
    const std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                             "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    size_t bodySize = response.body.size();
    if (response.truncateAfter >= 0)
        bodySize = std::min(bodySize, static_cast<size_t>(response.truncateAfter));
    if (writeAll(ssl, head.data(), head.size()) && writeAll(ssl, response.body.data(), bodySize) &&
        response.truncateAfter < 0)
        SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
}

int listenOnLoopback(std::uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    check(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(fd, 16) == 0, "listen");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

std::uint16_t closedPort() {
    std::uint16_t port = 0;
    const int fd = listenOnLoopback(&port);
    ::close(fd);
    return port;
}

SilentServer::SilentServer() {
    m_listener = listenOnLoopback(&m_port);
}

SilentServer::~SilentServer() {
    ::close(m_listener);
}

void writeHostsFile(const std::vector<std::string>& names) {
    const std::filesystem::path folder = testMachineRoot() / "drive_c/Windows/System32/drivers/etc";
    std::filesystem::create_directories(folder);
    std::ofstream hosts(folder / "hosts");
    hosts << "# test names\n127.0.0.1";
    for (const std::string& name : names)
        hosts << ' ' << name;
    hosts << "\n";
}

} // namespace tova::test
