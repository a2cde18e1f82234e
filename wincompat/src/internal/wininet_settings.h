// What the WinInet stand-in takes from the machine and the environment: time-outs, the extra trusted
// certificates of tests, host names from the machine's hosts file, and the Win32 codes of libcurl results.
#pragma once

#include "wincompat/types.h"

#include <optional>
#include <string>
#include <vector>

namespace wincompat::wininet {

struct Timeouts {
    long connectMs = 60000; // name resolution, TCP connection and TLS handshake
    long receiveMs = 30000; // longest wait for the next bytes of an answer
};

// The Windows defaults, or WINCOMPAT_WININET_TIMEOUT_MS (both time-outs) when it holds a positive number.
Timeouts timeouts();

// The host path of a PEM file whose certificates are trusted besides the system's
// (WINCOMPAT_WININET_EXTRA_CA), or nothing.
std::optional<std::string> extraCertificateFile();

// The addresses the machine's hosts file (C:\Windows\System32\drivers\etc\hosts) gives to host, in file
// order; names compare without regard to case. Empty without a file or an entry.
std::vector<std::string> hostsFileAddresses(const std::string& host);

// The WinInet last-error code of a failed transfer: curlCode is a CURLcode, verifyResult the
// certificate-verification result that libcurl reports for it.
DWORD errorFromTransfer(int curlCode, long verifyResult);

} // namespace wincompat::wininet
