# Downloads from the tests' HTTPS server; the whole program logs into the recording back end.
target_link_libraries(${target} PRIVATE tova_test_https_server)
target_sources(${target} PRIVATE ${TOVA_TEST_SUPPORT}/logging/CaptureLogs.cpp)
# Addresses on the default port reach the tests' servers through the tests' proxy.
target_sources(${target} PRIVATE ${TOVA_TEST_SUPPORT}/https/ConnectProxy.cpp)
