target_link_libraries(${target} PRIVATE tova_test_https_server)
