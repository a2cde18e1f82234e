# The reconnection test checks the pacing helper that the bus's sockets share with wincompat's, so it sees
# wincompat's private headers (wincompat/src).
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/wincompat/src)
