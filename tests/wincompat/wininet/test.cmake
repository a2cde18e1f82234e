target_link_libraries(${target} PRIVATE tova_test_https_server)
# The address reading is checked as a unit too, so these tests see wincompat's private headers (wincompat/src).
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/wincompat/src)
