// How the WinInet stand-in reads a URL, and the address it hands libcurl: built from the parts it read, so
// libcurl requests exactly that host, port, path and query, whatever characters stand around them.
#include "internal/wininet_curl.h"
#include "internal/wininet_url.h"

#include "wincompat/errors.h"
#include "wincompat/wininet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using wincompat::wininet::crackUrl;
using wincompat::wininet::CurlApi;
using wincompat::wininet::requestAddress;
using wincompat::wininet::UrlParts;

constexpr const char* kNone = nullptr;

std::optional<std::string> optional(const char* text) {
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

TEST(WinInetUrl, IsReadIntoThePartsWinInetGives) {
    const struct {
        const char* url;
        const char* user;
        const char* password;
        const char* host;
        std::uint16_t port;
        const char* path;
        const char* extraInfo;
    } cases[] = {
        {"https://images.varnex.com/a/x.png", kNone, kNone, "images.varnex.com", 443, "/a/x.png", ""},
        {"HTTP://Images.Varnex.com:8080", kNone, kNone, "Images.Varnex.com", 8080, "", ""},
        {"https://images.varnex.com:/x.png", kNone, kNone, "images.varnex.com", 443, "/x.png", ""},
        // A backslash is an ordinary character: the user information ends at "@", the net location at "/".
        {"https://images.varnex.com\\@evil.example/x.png", "images.varnex.com\\", kNone, "evil.example", 443,
         "/x.png", ""},
        {"https://images.varnex.com:443\\@evil.example/x.png", "images.varnex.com", "443\\", "evil.example",
         443, "/x.png", ""},
        {"https://images.varnex.com\\.evil.example/x.png", kNone, kNone, "images.varnex.com\\.evil.example",
         443, "/x.png", ""},
        {"https://u:p:q@h:1/", "u", "p:q", "h", 1, "/", ""},
        {"https://@h/", "", kNone, "h", 443, "/", ""},
        // The first "@" ends the user information; what follows is the host, "@" and all.
        {"https://a@b@evil.example/", "a", kNone, "b@evil.example", 443, "/", ""},
        // "?" and "#" end the net location; an "@" after them is no user information.
        {"https://evil.example#@images.varnex.com/x.png", kNone, kNone, "evil.example", 443, "",
         "#@images.varnex.com/x.png"},
        {"https://evil.example?@images.varnex.com/x.png", kNone, kNone, "evil.example", 443, "",
         "?@images.varnex.com/x.png"},
        {"https://images.varnex.com/x.png?v=1&a=%40#top?", kNone, kNone, "images.varnex.com", 443, "/x.png",
         "?v=1&a=%40#top?"},
        // Nothing is decoded.
        {"https://images.varnex.com%40evil.example/x%2F.png", kNone, kNone,
         "images.varnex.com%40evil.example", 443, "/x%2F.png", ""},
        {"http://[::1]:8443/x", kNone, kNone, "[::1]", 8443, "/x", ""},
        {"http://[::1]/x", kNone, kNone, "[::1]", 80, "/x", ""},
    };
    for (const auto& c : cases) {
        UrlParts parts;
        ASSERT_EQ(crackUrl(c.url, &parts), static_cast<DWORD>(ERROR_SUCCESS)) << c.url;
        EXPECT_EQ(parts.user, optional(c.user)) << c.url;
        EXPECT_EQ(parts.password, optional(c.password)) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.extraInfo, c.extraInfo) << c.url;
    }
}

TEST(WinInetUrl, UrlsThatCannotBeRead) {
    const struct {
        const char* url;
        DWORD error;
    } cases[] = {
        {"images.varnex.com/x.png", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"//images.varnex.com/x.png", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {":/x.png", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"ht tp://images.varnex.com/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"ftp://images.varnex.com/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"https:images.varnex.com/x.png", ERROR_INTERNET_INVALID_URL},
        {"https:/images.varnex.com/x.png", ERROR_INTERNET_INVALID_URL},
        {"https://", ERROR_INTERNET_INVALID_URL},
        {"https://:443/x.png", ERROR_INTERNET_INVALID_URL},
        {"https://user@/x.png", ERROR_INTERNET_INVALID_URL},
        {"https://h:0/", ERROR_INTERNET_INVALID_URL},
        {"https://h:65536/", ERROR_INTERNET_INVALID_URL},
        {"https://h:99999999999999999999/", ERROR_INTERNET_INVALID_URL},
        {"https://h:8a/", ERROR_INTERNET_INVALID_URL},
        {"https://h:-1/", ERROR_INTERNET_INVALID_URL},
        {"https://[::1/x", ERROR_INTERNET_INVALID_URL},
        {"https://[::1]x/", ERROR_INTERNET_INVALID_URL},
        // Blanks and control characters, wherever they stand.
        {"https://h/a b.png", ERROR_INTERNET_INVALID_URL},
        {"https://images.varnex.com @evil.example/", ERROR_INTERNET_INVALID_URL},
        {"https://h/a\tb.png", ERROR_INTERNET_INVALID_URL},
        {"https://h\r\nHost: evil.example/", ERROR_INTERNET_INVALID_URL},
        {"https://h/a.png\x7f", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        UrlParts parts;
        EXPECT_EQ(crackUrl(c.url, &parts), c.error) << c.url;
    }
}

// A part of the address libcurl was handed, as libcurl reads it (user name and password decoded); nothing
// when it has none.
std::optional<std::string> partOf(const CurlApi& curl, CURLU* address, CURLUPart which) {
    char* text = nullptr;
    const unsigned flags = which == CURLUPART_USER || which == CURLUPART_PASSWORD ? CURLU_URLDECODE : 0;
    if (curl.urlGet(address, which, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string part = text;
    curl.free(text);
    return part;
}

TEST(WinInetUrl, LibcurlIsHandedTheAddressThatWasRead) {
    const CurlApi* api = wincompat::wininet::curlApi();
    ASSERT_NE(api, nullptr);
    const CurlApi& curl = *api;
    const struct {
        const char* url;
        const char* user;
        const char* password;
        const char* host;
        const char* port;
        const char* path;
        const char* query;
    } cases[] = {
        {"https://images.varnex.com/a/x.png", kNone, kNone, "images.varnex.com", "443", "/a/x.png", kNone},
        {"https://images.varnex.com\\@evil.example/x.png", "images.varnex.com\\", kNone, "evil.example",
         "443", "/x.png", kNone},
        {"https://images.varnex.com:8443\\@evil.example:9443/x.png", "images.varnex.com", "8443\\",
         "evil.example", "9443", "/x.png", kNone},
        // User information is taken as written: its escapes stay text.
        {"https://a%40b\\c:p%3Aq@h/", "a%40b\\c", "p%3Aq", "h", "443", "/", kNone},
        // The path and the query as written (libcurl writes escapes' hex digits in lower case); no fragment.
        {"http://h/a%2Fb/../c.png?x=%40&y=/#frag", kNone, kNone, "h", "80", "/a%2fb/../c.png", "x=%40&y=/"},
        {"https://h", kNone, kNone, "h", "443", "/", kNone},
        {"https://h#x?y", kNone, kNone, "h", "443", "/", kNone},
        {"https://[::1]:8443/x", kNone, kNone, "[::1]", "8443", "/x", kNone},
    };
    for (const auto& c : cases) {
        UrlParts parts;
        ASSERT_EQ(crackUrl(c.url, &parts), static_cast<DWORD>(ERROR_SUCCESS)) << c.url;
        DWORD error = 0;
        CURLU* address = requestAddress(curl, parts, &error);
        ASSERT_NE(address, nullptr) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_SCHEME), parts.scheme) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_USER), optional(c.user)) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_PASSWORD), optional(c.password)) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_HOST), optional(c.host)) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_PORT), optional(c.port)) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_PATH), optional(c.path)) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_QUERY), optional(c.query)) << c.url;
        EXPECT_EQ(partOf(curl, address, CURLUPART_FRAGMENT), std::nullopt) << c.url;
        curl.urlCleanup(address);
    }
}

TEST(WinInetUrl, HostsThatAreNoNameOrAddressAreInvalid) {
    const CurlApi* api = wincompat::wininet::curlApi();
    ASSERT_NE(api, nullptr);
    for (const char* url : {"https://images.varnex.com\\.evil.example/x.png", "https://a@b@evil.example/",
                            "https://images.varnex.com%40evil.example/x.png", "https://%65vil.example/x.png",
                            "https://images.varnex.com&#64;evil.example/x.png"}) {
        UrlParts parts;
        ASSERT_EQ(crackUrl(url, &parts), static_cast<DWORD>(ERROR_SUCCESS)) << url;
        DWORD error = 0;
        EXPECT_EQ(requestAddress(*api, parts, &error), nullptr) << url;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_INVALID_URL)) << url;
    }
}

} // namespace
