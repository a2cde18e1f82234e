# WinInet: URL downloads carried by libcurl (OpenSSL flavour), which the stand-in loads with dlopen when the
# first URL is opened: neither is linked into wincompat, so programs that never download never map them
# (docs/wincompat/wininet.md). Only libcurl's headers are needed at build time.
find_package(CURL REQUIRED)
target_include_directories(wincompat PRIVATE ${CURL_INCLUDE_DIRS})

# The tests' HTTPS server (tests/wincompat/wininet/HttpsServer.cpp) is written with OpenSSL: the test programs
# that build it link it themselves. (Deferred to the top folder, where the test targets exist.)
function(wincompat_wininet_test_server_links)
  find_package(OpenSSL REQUIRED)
  foreach(target IN ITEMS test_wincompat_wininet test_module_images test_notifier_endtoend)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE OpenSSL::SSL OpenSSL::Crypto)
    endif()
  endforeach()
endfunction()
cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL wincompat_wininet_test_server_links)")
