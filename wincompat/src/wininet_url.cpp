#include "internal/wininet_url.h"

#include "wincompat/errors.h"
#include "wincompat/wininet.h"

#include <algorithm>
#include <cctype>

namespace wincompat::wininet {
namespace {

bool isSchemeCharacter(unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '.' || c == '-';
}

// A port as a URL writes it: decimal digits naming 1 to 65535; an empty text is the scheme's default.
bool readPort(std::string_view text, std::uint16_t defaultPort, std::uint16_t* port) {
    if (text.empty()) {
        *port = defaultPort;
        return true;
    }
    unsigned long value = 0;
    for (unsigned char c : text) {
        if (!std::isdigit(c))
            return false;
        value = value * 10 + (c - '0');
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

// The extra information's query, without its "?" and the fragment that may follow (a fragment is never
// sent); nothing when the extra information holds no query.
std::optional<std::string> queryOf(const UrlParts& parts) {
    if (parts.extraInfo.empty() || parts.extraInfo.front() != '?')
        return std::nullopt;
    return parts.extraInfo.substr(1, parts.extraInfo.find('#') - 1);
}

} // namespace

DWORD crackUrl(std::string_view url, UrlParts* parts) {
    *parts = UrlParts();
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::all_of(url.begin(), url.begin() + colon, [](unsigned char c) { return isSchemeCharacter(c); }))
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    for (unsigned char c : url.substr(0, colon))
        parts->scheme += static_cast<char>(std::tolower(c));
    if (parts->scheme != "http" && parts->scheme != "https")
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
        return ERROR_INTERNET_INVALID_URL;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return ERROR_INTERNET_INVALID_URL;
    rest.remove_prefix(2);

    const size_t extra = std::min(rest.find_first_of("?#"), rest.size());
    const size_t netLocationEnd = std::min(rest.find('/'), extra);
    std::string_view netLocation = rest.substr(0, netLocationEnd);
    parts->path = rest.substr(netLocationEnd, extra - netLocationEnd);
    parts->extraInfo = rest.substr(extra);

    if (const size_t at = netLocation.find('@'); at != std::string_view::npos) {
        const std::string_view userInfo = netLocation.substr(0, at);
        const size_t separator = userInfo.find(':');
        parts->user = std::string(userInfo.substr(0, separator));
        if (separator != std::string_view::npos)
            parts->password = std::string(userInfo.substr(separator + 1));
        netLocation.remove_prefix(at + 1);
    }
    size_t hostEnd = netLocation.rfind(':');
    if (!netLocation.empty() && netLocation.front() == '[') {
        // An IPv6 address: its colons are no port separators.
        const size_t bracket = netLocation.find(']');
        if (bracket == std::string_view::npos)
            return ERROR_INTERNET_INVALID_URL;
        hostEnd = bracket + 1 < netLocation.size() ? bracket + 1 : std::string_view::npos;
        if (hostEnd != std::string_view::npos && netLocation[hostEnd] != ':')
            return ERROR_INTERNET_INVALID_URL;
    }
    parts->host = netLocation.substr(0, hostEnd);
    const std::string_view port =
        hostEnd == std::string_view::npos ? std::string_view() : netLocation.substr(hostEnd + 1);
    if (parts->host.empty() || !readPort(port, parts->scheme == "https" ? 443 : 80, &parts->port))
        return ERROR_INTERNET_INVALID_URL;
    return ERROR_SUCCESS;
}

CURLU* requestAddress(const CurlApi& curl, const UrlParts& parts, DWORD* error) {
    CURLU* handle = curl.urlNew();
    if (handle == nullptr) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    const std::optional<std::string> query = queryOf(parts);
    const std::string path = parts.path.empty() ? "/" : parts.path;
    const bool built =
        curl.urlSet(handle, CURLUPART_SCHEME, parts.scheme.c_str(), 0) == CURLUE_OK &&
        (!parts.user ||
         curl.urlSet(handle, CURLUPART_USER, parts.user->c_str(), CURLU_URLENCODE) == CURLUE_OK) &&
        (!parts.password ||
         curl.urlSet(handle, CURLUPART_PASSWORD, parts.password->c_str(), CURLU_URLENCODE) == CURLUE_OK) &&
        parts.host.find('%') == std::string::npos &&
        curl.urlSet(handle, CURLUPART_HOST, parts.host.c_str(), 0) == CURLUE_OK &&
        curl.urlSet(handle, CURLUPART_PORT, std::to_string(parts.port).c_str(), 0) == CURLUE_OK &&
        curl.urlSet(handle, CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK &&
        (!query || curl.urlSet(handle, CURLUPART_QUERY, query->c_str(), 0) == CURLUE_OK);
    if (!built) {
        curl.urlCleanup(handle);
        *error = ERROR_INTERNET_INVALID_URL;
        return nullptr;
    }
    return handle;
}

} // namespace wincompat::wininet
