// The image addresses the image loader accepts, and the local file name each one gets. Every function here
// reads its text once from start to end: no backtracking, no recursion, whatever the text holds.
#pragma once

#include "wincompat/wininet.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Dravik::ImageAddress {

// The image server's domain: addresses on it or on one of its subdomains are downloaded.
inline constexpr std::wstring_view kImageServerDomain = L"varnex.com";

// Addresses longer than WinInet's limit on a URL (INTERNET_MAX_URL_LENGTH) are never taken.
inline constexpr std::size_t kMaxAddressLength = INTERNET_MAX_URL_LENGTH;

// The text of an XML attribute value with its entity and character references replaced (&amp; &lt; &gt;
// &quot; &apos; &#N; &#xH;); nothing when a reference is unknown, unterminated or names no character.
std::optional<std::wstring> decodeXmlText(std::wstring_view text);

// The text with the characters that XML does not allow as they stand in an attribute value (& < > " ')
// written as references.
std::wstring encodeXmlText(std::wstring_view text);

// True when url is an https address whose authority (everything between "https://" and the "/" that starts
// its path) is exactly host or host:port: the host, compared as a host name (letters without regard to case,
// digits, hyphens, single dots), the image server's domain or a subdomain of it; the port a number from 1
// to 65535. So no user information, "\", "%", "?" or "#" stands before the path, and any reader of the
// address finds that host. No white space or control characters anywhere; at most kMaxAddressLength
// characters.
bool isImageServerAddress(std::wstring_view url);

// The local file name of an image address: its last path segment (after the last "/" or "\" of the path,
// without query and fragment), with the characters Windows does not allow in a file name replaced by "_".
// Nothing when that name is not a file on Windows: empty or only dots and spaces (".", ".."; Windows drops
// trailing dots and spaces), or a reserved device name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and
// COM/LPT with a superscript 1, 2 or 3, in any letter case), also with an extension ("NUL.tar.gz") and with
// trailing dots or spaces. Names that only begin alike ("console.png", "com10.png") are kept.
std::optional<std::wstring> localFileName(std::wstring_view url);

} // namespace Dravik::ImageAddress
