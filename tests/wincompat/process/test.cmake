# These tests check wincompat's own internal units, so they see its private headers (wincompat/src).
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/wincompat/src)
