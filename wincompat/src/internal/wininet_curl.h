// The transfer library of the WinInet stand-in (libcurl, OpenSSL flavour), loaded on first use: a program
// maps it only once it opens its first URL, so programs that never download never load it.
#pragma once

#include <curl/curl.h>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_store_st X509_STORE;

namespace wincompat::wininet {

// The library's entry points that the stand-in calls (and three of the TLS library it brings along).
struct CurlApi {
    CURLcode (*globalInit)(long flags);
    CURLU* (*urlNew)();
    CURLUcode (*urlGet)(const CURLU* handle, CURLUPart what, char** part, unsigned int flags);
    CURLUcode (*urlSet)(CURLU* handle, CURLUPart what, const char* part, unsigned int flags);
    void (*urlCleanup)(CURLU* handle);
    void (*free)(void* pointer);
    CURLM* (*multiInit)();
    CURLMcode (*multiAddHandle)(CURLM* multi, CURL* easy);
    CURLMcode (*multiRemoveHandle)(CURLM* multi, CURL* easy);
    CURLMcode (*multiCleanup)(CURLM* multi);
    CURLMcode (*multiPerform)(CURLM* multi, int* running);
    CURLMsg* (*multiInfoRead)(CURLM* multi, int* queued);
    CURLMcode (*multiPoll)(CURLM* multi, struct curl_waitfd* extra, unsigned int count, int timeoutMs,
                           int* ready);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easyGetinfo)(CURL* easy, CURLINFO info, ...);
    CURLcode (*easyPause)(CURL* easy, int bitmask);
    void (*easyCleanup)(CURL* easy);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
    curl_version_info_data* (*versionInfo)(CURLversion version);
    X509_STORE* (*sslCtxGetCertStore)(const SSL_CTX* context);
    int (*x509StoreLoadFile)(X509_STORE* store, const char* file);
    void (*errClearError)();
};

// The library's entry points, loaded (and its global state initialised) by the first call; null when it
// cannot be loaded or lacks one of them. Later calls give the same answer.
const CurlApi* curlApi();

// The file name the stand-in loads: "libcurl.so.4", or the test hook WINCOMPAT_WININET_TRANSFER_LIBRARY.
const char* curlLibraryName();

} // namespace wincompat::wininet
