# WinInet: URL downloads carried by libcurl (OpenSSL flavour); the extra trusted certificates of the
# test hook are added to OpenSSL's certificate store (docs/wincompat/wininet.md).
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(wincompat PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
