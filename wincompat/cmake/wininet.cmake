# WinInet: URL downloads carried by libcurl (OpenSSL flavour), which the stand-in loads with dlopen when the
# first URL is opened: neither is linked into wincompat, so programs that never download never map them
# (docs/wincompat/wininet.md). Only libcurl's headers are needed at build time.
find_package(CURL REQUIRED)
target_include_directories(wincompat PRIVATE ${CURL_INCLUDE_DIRS})
