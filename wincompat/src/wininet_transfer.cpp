#include "internal/wininet_transfer.h"

#include "internal/wininet_curl.h"
#include "internal/wininet_settings.h"
#include "internal/wininet_url.h"

#include "wincompat/errors.h"
#include "wincompat/wininet.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace wincompat::wininet {
namespace {

// Bytes held for the reader before the transfer is paused.
constexpr size_t kMaxBuffered = 1 << 20;
constexpr long kMaxRedirects = 10;

// Adds the test hook's certificates to the store that libcurl filled with the system's.
CURLcode addExtraCertificates(CURL*, void* sslContext, void* path) {
    const CurlApi& curl = *curlApi();
    X509_STORE* store = curl.sslCtxGetCertStore(static_cast<SSL_CTX*>(sslContext));
    const bool loaded = curl.x509StoreLoadFile(store, static_cast<const std::string*>(path)->c_str()) == 1;
    curl.errClearError();
    return loaded ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::string resolveEntry(const UrlParts& parts) {
    const std::vector<std::string> addresses = hostsFileAddresses(parts.host);
    if (addresses.empty())
        return {};
    std::string entry = parts.host + ":" + std::to_string(parts.port) + ":";
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0)
            entry += ",";
        const bool ipv6 = addresses[i].find(':') != std::string::npos;
        entry += ipv6 ? "[" + addresses[i] + "]" : addresses[i];
    }
    return entry;
}

// WinInet separates bypass entries with semicolons or spaces, libcurl with commas.
std::string bypassList(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ';' || c == ' '; }, ',');
    return text;
}

} // namespace

struct Transfer::Curl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
    CURLU* address = nullptr;
    std::string extraCertificates;
    bool added = false;

    // Made only once the library is loaded.
    const CurlApi& api = *curlApi();

    ~Curl() {
        if (added)
            api.multiRemoveHandle(multi, easy);
        if (easy != nullptr)
            api.easyCleanup(easy);
        if (multi != nullptr)
            api.multiCleanup(multi);
        api.slistFreeAll(headers);
        api.slistFreeAll(resolve);
        if (address != nullptr)
            api.urlCleanup(address);
    }
};

Transfer::Transfer() : m_curl(std::make_unique<Curl>()) {}

Transfer::~Transfer() = default;

std::shared_ptr<Transfer> Transfer::open(const SessionSettings& session, const std::string& url,
                                         const std::vector<std::string>& headers, DWORD flags, DWORD* error) {
    // Without its transfer library WinInet cannot work at all.
    const CurlApi* api = curlApi();
    if (api == nullptr) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return nullptr;
    }
    const CurlApi& curl = *api;
    UrlParts parts;
    if (DWORD code = crackUrl(url, &parts); code != ERROR_SUCCESS) {
        *error = code;
        return nullptr;
    }

    std::shared_ptr<Transfer> transfer(new Transfer());
    Curl& c = *transfer->m_curl;
    c.address = requestAddress(curl, parts, error);
    if (c.address == nullptr)
        return nullptr;
    c.multi = curl.multiInit();
    c.easy = curl.easyInit();
    if (c.multi == nullptr || c.easy == nullptr) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    CURL* easy = c.easy;
    curl.easySetopt(easy, CURLOPT_CURLU, c.address);
    curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https download never continues over plain http.
    curl.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, parts.scheme == "https" ? "https" : "http,https");
    curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
    curl.easySetopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl.easySetopt(easy, CURLOPT_USERAGENT, session.agent.c_str());
    curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl.easySetopt(easy, CURLOPT_WRITEDATA, transfer.get());

    const Timeouts limits = timeouts();
    curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    curl.easySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easySetopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, (limits.receiveMs + 999) / 1000));

    // Peers are always verified: against the system's certificates (when it has them) and the test hook's.
    curl.easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const curl_version_info_data* version = curl.versionInfo(CURLVERSION_NOW);
    std::error_code ignored;
    if (version->cainfo == nullptr || !std::filesystem::exists(version->cainfo, ignored))
        curl.easySetopt(easy, CURLOPT_CAINFO, nullptr);
    if (version->capath == nullptr || !std::filesystem::exists(version->capath, ignored))
        curl.easySetopt(easy, CURLOPT_CAPATH, nullptr);
    if (auto extra = extraCertificateFile()) {
        c.extraCertificates = *extra;
        curl.easySetopt(easy, CURLOPT_SSL_CTX_FUNCTION, &addExtraCertificates);
        curl.easySetopt(easy, CURLOPT_SSL_CTX_DATA, &c.extraCertificates);
    }

    if (session.accessType == INTERNET_OPEN_TYPE_DIRECT) {
        curl.easySetopt(easy, CURLOPT_PROXY, "");
    } else if (session.accessType == INTERNET_OPEN_TYPE_PROXY) {
        curl.easySetopt(easy, CURLOPT_PROXY, session.proxy.c_str());
        curl.easySetopt(easy, CURLOPT_NOPROXY, bypassList(session.proxyBypass).c_str());
    }

    if (std::string entry = resolveEntry(parts); !entry.empty()) {
        c.resolve = curl.slistAppend(nullptr, entry.c_str());
        curl.easySetopt(easy, CURLOPT_RESOLVE, c.resolve);
    }
    for (const std::string& line : headers)
        c.headers = curl.slistAppend(c.headers, line.c_str());
    if (c.headers != nullptr)
        curl.easySetopt(easy, CURLOPT_HTTPHEADER, c.headers);

    if (curl.multiAddHandle(c.multi, easy) != CURLM_OK) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return nullptr;
    }
    c.added = true;

    std::lock_guard lock(transfer->m_mutex);
    transfer->waitForData();
    if (transfer->available() == 0 && transfer->m_error != ERROR_SUCCESS) {
        *error = transfer->m_error;
        return nullptr;
    }
    return transfer;
}

bool Transfer::read(void* buffer, size_t size, size_t* received, DWORD* error) {
    std::lock_guard lock(m_mutex);
    *received = 0;
    if (size == 0)
        return true;
    if (available() == 0)
        waitForData();
    if (available() > 0) {
        const size_t count = std::min(size, available());
        std::memcpy(buffer, m_buffer.data() + m_offset, count);
        m_offset += count;
        if (m_offset == m_buffer.size()) {
            m_buffer.clear();
            m_offset = 0;
        }
        *received = count;
        return true;
    }
    if (m_error != ERROR_SUCCESS) {
        *error = m_error;
        return false;
    }
    return true;
}

DWORD Transfer::statusCode() {
    std::lock_guard lock(m_mutex);
    long code = 0;
    m_curl->api.easyGetinfo(m_curl->easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<DWORD>(code);
}

void Transfer::waitForData() {
    Curl& c = *m_curl;
    while (!m_done) {
        if (m_paused && available() < kMaxBuffered) {
            m_paused = false;
            c.api.easyPause(c.easy, CURLPAUSE_CONT);
        }
        int running = 0;
        if (c.api.multiPerform(c.multi, &running) != CURLM_OK) {
            finish(CURLE_OUT_OF_MEMORY);
            return;
        }
        int queued = 0;
        while (CURLMsg* message = c.api.multiInfoRead(c.multi, &queued)) {
            if (message->msg == CURLMSG_DONE)
                finish(message->data.result);
        }
        if (m_done || available() > 0)
            return;
        c.api.multiPoll(c.multi, nullptr, 0, 1000, nullptr);
    }
}

void Transfer::finish(int curlCode) {
    m_done = true;
    long verifyResult = X509_V_OK;
    if (curlCode == CURLE_PEER_FAILED_VERIFICATION)
        m_curl->api.easyGetinfo(m_curl->easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    m_error = errorFromTransfer(curlCode, verifyResult);
}

size_t Transfer::onData(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    if (transfer->available() >= kMaxBuffered) {
        transfer->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (transfer->m_offset > 0) {
        transfer->m_buffer.erase(0, transfer->m_offset);
        transfer->m_offset = 0;
    }
    transfer->m_buffer.append(data, size * count);
    return size * count;
}

} // namespace wincompat::wininet
