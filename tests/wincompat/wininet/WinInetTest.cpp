#include "https/HttpsServer.h"

#include "wincompat/testing.h"

#include "wincompat/errors.h"
#include "wincompat/wininet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using tova::test::HttpsServer;

std::wstring wide(const std::string& text) {
    return wincompat::fromUtf8(text);
}

class WinInet : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        ::setenv("WINCOMPAT_WININET_EXTRA_CA", HttpsServer::authorityFile().c_str(), 1);
        ::unsetenv("WINCOMPAT_WININET_TIMEOUT_MS");
        session = InternetOpenW(L"Varnex", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override {
        if (session != nullptr) {
            EXPECT_TRUE(InternetCloseHandle(session));
        }
    }

    // Opens url on the session; null with the last error in *error.
    HINTERNET open(const std::string& url, DWORD* error = nullptr) {
        SetLastError(0);
        HINTERNET file =
            InternetOpenUrlW(session, wide(url).c_str(), nullptr, 0, INTERNET_FLAG_NO_CACHE_WRITE, 0);
        if (error != nullptr)
            *error = GetLastError();
        return file;
    }

    // Reads the whole body in pieces of the given size; false (with the last error) when a read fails.
    static bool readAll(HINTERNET file, std::string* body, DWORD piece = 2096, DWORD* error = nullptr) {
        std::string buffer(piece, '\0');
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(file, buffer.data(), piece, &got)) {
                if (error != nullptr)
                    *error = GetLastError();
                return false;
            }
            if (got == 0)
                return true;
            body->append(buffer.data(), got);
        }
    }

    HINTERNET session = nullptr;
};

TEST_F(WinInet, DownloadsABodyOverVerifiedTls) {
    HttpsServer server;
    server.setResponse("/img/logo.png", {200, std::string("\x89PNG\r\n\x1a\n\0data", 13)});
    HINTERNET file = open(server.url("/img/logo.png"));
    ASSERT_NE(file, nullptr);
    std::string body;
    ASSERT_TRUE(readAll(file, &body));
    EXPECT_EQ(body, std::string("\x89PNG\r\n\x1a\n\0data", 13));
    // The end of the data is reported again on a further read.
    DWORD got = 99;
    char byte = 0;
    EXPECT_TRUE(InternetReadFile(file, &byte, 1, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET /img/logo.png HTTP/1.1"});
    EXPECT_EQ(server.userAgents(), std::vector<std::string>{"Varnex"});
}

TEST_F(WinInet, LargeBodyArrivesCompleteThroughSmallReads) {
    HttpsServer server;
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 131) % 251);
    server.setResponse("/big.bin", {200, large});
    HINTERNET file = open(server.url("/big.bin"));
    ASSERT_NE(file, nullptr);
    std::string body;
    ASSERT_TRUE(readAll(file, &body));
    EXPECT_TRUE(body == large) << body.size();
    EXPECT_TRUE(InternetCloseHandle(file));
}

TEST_F(WinInet, ErrorStatusStillOpensAndDeliversThePage) {
    HttpsServer server;
    HINTERNET file = open(server.url("/missing.png"));
    ASSERT_NE(file, nullptr);
    std::string body;
    ASSERT_TRUE(readAll(file, &body));
    EXPECT_EQ(body, "<html><body>Not Found</body></html>");
    EXPECT_TRUE(InternetCloseHandle(file));
}

TEST_F(WinInet, StatusCodeOfTheAnswer) {
    HttpsServer server;
    server.setResponse("/a.png", {200, "image"});
    for (const auto& [path, status] : {std::pair{"/a.png", 200}, std::pair{"/missing.png", 404}}) {
        HINTERNET file = open(server.url(path));
        ASSERT_NE(file, nullptr);
        DWORD number = 0;
        DWORD length = sizeof number;
        ASSERT_TRUE(
            HttpQueryInfoW(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
        EXPECT_EQ(number, static_cast<DWORD>(status));
        EXPECT_EQ(length, sizeof(DWORD));

        // As text: the size asked for first (with the terminating null), then the text (without it).
        length = 0;
        EXPECT_FALSE(HttpQueryInfoW(file, HTTP_QUERY_STATUS_CODE, nullptr, &length, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(length, 4 * sizeof(wchar_t));
        wchar_t text[8] = {};
        length = sizeof text;
        ASSERT_TRUE(HttpQueryInfoW(file, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
        EXPECT_EQ(std::wstring(text), std::to_wstring(status));
        EXPECT_EQ(length, 3 * sizeof(wchar_t));
        EXPECT_TRUE(InternetCloseHandle(file));
    }
}

TEST_F(WinInet, StatusQueriesThatCannotBeAnswered) {
    HttpsServer server;
    HINTERNET file = open(server.url("/a.png"));
    ASSERT_NE(file, nullptr);
    DWORD number = 0;
    DWORD length = 2;
    EXPECT_FALSE(
        HttpQueryInfoW(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, sizeof(DWORD));
    length = sizeof number;
    EXPECT_FALSE(
        HttpQueryInfoW(session, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_FALSE(
        HttpQueryInfoW(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_FALSE(
        HttpQueryInfoW(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The transfer library is mapped only once a URL is opened; without it, opening a URL fails as WinInet does
// when it cannot work at all. (Run in programs of their own: this test program itself downloads.)
TEST(WinInetTransferLibrary, IsLoadedOnFirstUseAndItsAbsenceIsAnInternalError) {
    const std::string probe =
        std::string(TOVA_TEST_PROGRAM_DIR) + "/wininet_probe " + std::to_string(tova::test::closedPort());
    const auto run = [](const std::string& command) {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
        return output;
    };
    EXPECT_EQ(run("env -u WINCOMPAT_WININET_TRANSFER_LIBRARY " + probe), "session=0 url=1 error=12029\n");
    EXPECT_EQ(run("WINCOMPAT_WININET_TRANSFER_LIBRARY=libcurl-missing.so.4 " + probe),
              "session=0 url=0 error=12004\n");
}

TEST_F(WinInet, ServerOfAnUnknownAuthorityIsRefused) {
    HttpsServer server(HttpsServer::Trust::Unknown);
    server.setResponse("/a.png", {200, "image"});
    DWORD error = 0;
    EXPECT_EQ(open(server.url("/a.png"), &error), nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
    EXPECT_TRUE(server.requestLines().empty());
}

TEST_F(WinInet, TestAuthorityIsTrustedOnlyThroughTheHook) {
    ::unsetenv("WINCOMPAT_WININET_EXTRA_CA");
    HttpsServer server;
    server.setResponse("/a.png", {200, "image"});
    DWORD error = 0;
    EXPECT_EQ(open(server.url("/a.png"), &error), nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));

    ::setenv("WINCOMPAT_WININET_EXTRA_CA", "/nonexistent/authority.pem", 1);
    EXPECT_EQ(open(server.url("/a.png"), &error), nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_SECURITY_CHANNEL_ERROR));
    EXPECT_TRUE(server.requestLines().empty());
}

TEST_F(WinInet, HostsFileNamesTheImageHost) {
    tova::test::writeHostsFile({"images.varnex.com", "other.example"});
    HttpsServer server;
    server.setResponse("/a.png", {200, "image"});

    HINTERNET file = open(server.url("/a.png", "IMAGES.varnex.com"));
    ASSERT_NE(file, nullptr);
    std::string body;
    ASSERT_TRUE(readAll(file, &body));
    EXPECT_EQ(body, "image");
    EXPECT_TRUE(InternetCloseHandle(file));

    // The certificate does not name this host.
    DWORD error = 0;
    EXPECT_EQ(open(server.url("/a.png", "other.example"), &error), nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_SEC_CERT_CN_INVALID));
}

// The request goes to the host the stand-in read and asks for the path and query it read: "\" is no end of
// the host, and an "@" behind "?" or "#" names no user.
TEST_F(WinInet, RequestGoesToTheHostThatWasRead) {
    tova::test::writeHostsFile({"images.varnex.com", "evil.example"});
    HttpsServer image;
    HttpsServer other(HttpsServer::Trust::TestAuthority, {"evil.example"});
    const std::string i = "images.varnex.com:" + std::to_string(image.port());
    const std::string e = "evil.example:" + std::to_string(other.port());
    const struct {
        std::string url;
        const HttpsServer* server;
        std::string requestLine;
    } cases[] = {
        {"https://" + i + "/x.png", &image, "GET /x.png HTTP/1.1"},
        {"https://" + i + "/a%2Fb/c.png?x=%40&y=/#frag", &image, "GET /a%2fb/c.png?x=%40&y=/ HTTP/1.1"},
        {"https://" + i + "\\@" + e + "/x.png", &other, "GET /x.png HTTP/1.1"},
        {"https://" + e + "#@" + i + "/x.png", &other, "GET / HTTP/1.1"},
        {"https://" + e + "?@" + i + "/x.png", &other, "GET /?@" + i + "/x.png HTTP/1.1"},
    };
    for (const auto& c : cases) {
        const size_t imageRequests = image.requestLines().size();
        const size_t otherRequests = other.requestLines().size();
        HINTERNET file = open(c.url);
        ASSERT_NE(file, nullptr) << c.url;
        EXPECT_TRUE(InternetCloseHandle(file));
        const HttpsServer& asked = *c.server;
        const HttpsServer& notAsked = c.server == &image ? other : image;
        EXPECT_EQ(asked.requestLines().size(), (&asked == &image ? imageRequests : otherRequests) + 1)
            << c.url;
        EXPECT_EQ(asked.requestLines().back(), c.requestLine) << c.url;
        EXPECT_EQ(notAsked.requestLines().size(), &notAsked == &image ? imageRequests : otherRequests)
            << c.url;
    }

    // Hosts that are no name: nothing is requested.
    for (const std::string& url :
         {"https://" + i + "\\." + e + "/x.png", "https://" + i + "%40" + e + "/x.png",
          "https://a@" + i + "@" + e + "/x.png", "https://" + i + " @" + e + "/x.png"}) {
        DWORD error = 0;
        EXPECT_EQ(open(url, &error), nullptr) << url;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_INVALID_URL)) << url;
    }
    EXPECT_EQ(image.requestLines().size(), 2u);
    EXPECT_EQ(other.requestLines().size(), 3u);
}

TEST_F(WinInet, HostThatRefusesTheConnection) {
    DWORD error = 0;
    EXPECT_EQ(open("https://127.0.0.1:" + std::to_string(tova::test::closedPort()) + "/a.png", &error),
              nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST_F(WinInet, HostThatNeverAnswersTimesOut) {
    ::setenv("WINCOMPAT_WININET_TIMEOUT_MS", "300", 1);
    tova::test::SilentServer silent;
    DWORD error = 0;
    EXPECT_EQ(open("https://127.0.0.1:" + std::to_string(silent.port()) + "/a.png", &error), nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

TEST_F(WinInet, DroppedConnectionFailsTheReadAfterTheBytesReceived) {
    HttpsServer server;
    server.setResponse("/cut.png", {200, std::string(10000, 'x'), 3000});
    HINTERNET file = open(server.url("/cut.png"));
    ASSERT_NE(file, nullptr);
    std::string body;
    DWORD error = 0;
    EXPECT_FALSE(readAll(file, &body, 2096, &error));
    EXPECT_EQ(body, std::string(3000, 'x'));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
    EXPECT_TRUE(InternetCloseHandle(file));
}

TEST_F(WinInet, RequestHeadersAreSent) {
    HttpsServer server;
    server.setResponse("/a.png", {200, "image"});
    const wchar_t headers[] = L"User-Agent: Other\r\n";
    HINTERNET file =
        InternetOpenUrlW(session, wide(server.url("/a.png")).c_str(), headers, static_cast<DWORD>(-1), 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_EQ(server.userAgents(), std::vector<std::string>{"Other"});
}

TEST_F(WinInet, UrlsThatAreNotHttp) {
    const struct {
        const char* url;
        DWORD error;
    } cases[] = {
        {"ftp://127.0.0.1/a.png", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"file:///etc/hostname", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"images/a.png", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"https://", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_EQ(open(c.url, &error), nullptr) << c.url;
        EXPECT_EQ(error, c.error) << c.url;
    }
}

TEST_F(WinInet, HandlesOfTheWrongKindOrClosedAreRefused) {
    HttpsServer server;
    server.setResponse("/a.png", {200, "image"});
    HINTERNET file = open(server.url("/a.png"));
    ASSERT_NE(file, nullptr);

    DWORD got = 0;
    char buffer[16];
    EXPECT_FALSE(InternetReadFile(session, buffer, sizeof buffer, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_EQ(InternetOpenUrlW(file, L"https://localhost/", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_EQ(InternetOpenUrlW(nullptr, L"https://localhost/", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_FALSE(InternetReadFile(file, buffer, sizeof buffer, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(InternetCloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WinInet, SessionOptions) {
    EXPECT_EQ(InternetOpenW(L"a", 2, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(InternetOpenW(L"a", INTERNET_OPEN_TYPE_PROXY, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A direct session does not take the environment's proxy.
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(tova::test::closedPort())).c_str(), 1);
    HttpsServer server;
    server.setResponse("/a.png", {200, "image"});
    HINTERNET direct = InternetOpenW(L"Varnex", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(direct, nullptr);
    HINTERNET file = InternetOpenUrlW(direct, wide(server.url("/a.png")).c_str(), nullptr, 0, 0, 0);
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_TRUE(InternetCloseHandle(direct));
}

} // namespace
