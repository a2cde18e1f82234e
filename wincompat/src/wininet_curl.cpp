#include "internal/wininet_curl.h"

#include <dlfcn.h>

#include <cstdlib>

namespace wincompat::wininet {
namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function*& out) {
    out = reinterpret_cast<Function*>(dlsym(library, name));
    return out != nullptr;
}

const CurlApi* load() {
    // Never unloaded: transfers may live until the process ends.
    void* library = dlopen(curlLibraryName(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    static CurlApi api;
    // dlsym on the library's handle also searches the libraries it depends on (the TLS library).
    const bool complete =
        resolve(library, "curl_global_init", api.globalInit) && resolve(library, "curl_url", api.urlNew) &&
        resolve(library, "curl_url_get", api.urlGet) && resolve(library, "curl_url_set", api.urlSet) &&
        resolve(library, "curl_url_cleanup", api.urlCleanup) && resolve(library, "curl_free", api.free) &&
        resolve(library, "curl_multi_init", api.multiInit) &&
        resolve(library, "curl_multi_add_handle", api.multiAddHandle) &&
        resolve(library, "curl_multi_remove_handle", api.multiRemoveHandle) &&
        resolve(library, "curl_multi_cleanup", api.multiCleanup) &&
        resolve(library, "curl_multi_perform", api.multiPerform) &&
        resolve(library, "curl_multi_info_read", api.multiInfoRead) &&
        resolve(library, "curl_multi_poll", api.multiPoll) &&
        resolve(library, "curl_easy_init", api.easyInit) &&
        resolve(library, "curl_easy_setopt", api.easySetopt) &&
        resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
        resolve(library, "curl_easy_pause", api.easyPause) &&
        resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
        resolve(library, "curl_slist_append", api.slistAppend) &&
        resolve(library, "curl_slist_free_all", api.slistFreeAll) &&
        resolve(library, "curl_version_info", api.versionInfo) &&
        resolve(library, "SSL_CTX_get_cert_store", api.sslCtxGetCertStore) &&
        resolve(library, "X509_STORE_load_file", api.x509StoreLoadFile) &&
        resolve(library, "ERR_clear_error", api.errClearError);
    if (!complete || api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &api;
}

} // namespace

const char* curlLibraryName() {
    const char* hook = std::getenv("WINCOMPAT_WININET_TRANSFER_LIBRARY");
    return hook != nullptr && *hook != '\0' ? hook : "libcurl.so.4";
}

const CurlApi* curlApi() {
    static const CurlApi* const api = load();
    return api;
}

} // namespace wincompat::wininet
