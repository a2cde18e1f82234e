// How the WinInet stand-in reads a URL: into the parts InternetCrackUrlW gives (scheme, user name, password,
// host name, port, path, extra information). The transfer is built from these parts alone, so the address
// that is requested is the one read here.
#pragma once

#include "internal/wininet_curl.h"

#include "wincompat/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wincompat::wininet {

struct UrlParts {
    std::string scheme; // in lower case: "http" or "https"
    // The user information before the host ("user:password@"), split at its first ":".
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string host;       // an IPv6 address keeps its brackets
    std::uint16_t port = 0; // the scheme's default port when the URL names none
    std::string path;       // from the "/" that ends the host up to the extra information; may be empty
    std::string extraInfo;  // from the first "?" or "#" on, with that character
};

// Reads url as InternetCrackUrlW does: "scheme://[user[:password]@]host[:port][/path][?query][#fragment]".
// The net location runs from "//" to the first "/", "?" or "#"; its first "@" ends the user information,
// and the host ends at the last ":" of the rest (after the "]" of an IPv6 address). Every other character,
// "\" and "%" included, is part of the component it stands in: nothing is decoded.
// ERROR_SUCCESS, or the last error InternetOpenUrlW gives: ERROR_INTERNET_UNRECOGNIZED_SCHEME for a URL
// without a scheme or with one other than http or https; ERROR_INTERNET_INVALID_URL for one without "//"
// after its scheme, with an empty host, a port that is not a number from 1 to 65535, or a blank or control
// character anywhere.
DWORD crackUrl(std::string_view url, UrlParts* parts);

// The address libcurl requests, set part by part from parts: libcurl never parses the caller's text. User
// name and password are taken as they stand (stored escaped, so that none of their characters can end
// them); the path and the query of the extra information as written (a fragment is never sent). Null with
// *error set: ERROR_INTERNET_INVALID_URL for a host that libcurl does not take as a name or address, or
// that holds a "%" (a host name has no escapes).
CURLU* requestAddress(const CurlApi& curl, const UrlParts& parts, DWORD* error);

} // namespace wincompat::wininet
