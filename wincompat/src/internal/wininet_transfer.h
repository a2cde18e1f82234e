// One URL download of the WinInet stand-in: a libcurl transfer driven by the calling thread. Opening
// waits until the answer's body starts or the transfer ends; reads hand out the received bytes and drive
// the transfer further when none are waiting.
#pragma once

#include "wincompat/types.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wincompat::wininet {

// What an Internet session hands its URL downloads.
struct SessionSettings {
    std::string agent;
    DWORD accessType = 0;    // INTERNET_OPEN_TYPE_*
    std::string proxy;       // INTERNET_OPEN_TYPE_PROXY only
    std::string proxyBypass; // host names, separated by commas
};

class Transfer {
public:
    // Starts the download of url (http or https); null with *error set when it cannot be started or fails
    // before its body starts. headers are extra request header lines.
    static std::shared_ptr<Transfer> open(const SessionSettings& session, const std::string& url,
                                          const std::vector<std::string>& headers, DWORD flags, DWORD* error);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Copies up to size bytes of the body into buffer (*received 0 at its end); false with *error when the
    // transfer failed before the body was complete (the bytes received until then are handed out first).
    bool read(void* buffer, size_t size, size_t* received, DWORD* error);
    // The HTTP status of the answer (of the last one when redirects were followed).
    DWORD statusCode();

private:
    struct Curl;
    Transfer();

    // Drives the transfer until bytes are waiting or it has ended.
    void waitForData();
    void finish(int curlCode);
    size_t available() const { return m_buffer.size() - m_offset; }
    static size_t onData(char* data, size_t size, size_t count, void* self);

    std::mutex m_mutex;
    std::unique_ptr<Curl> m_curl;
    std::string m_buffer;
    size_t m_offset = 0;
    bool m_paused = false;
    bool m_done = false;
    DWORD m_error = 0;
};

} // namespace wincompat::wininet
