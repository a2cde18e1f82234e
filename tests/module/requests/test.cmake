# The whole program logs into the recording back end.
target_sources(${target} PRIVATE ${TOVA_TEST_SUPPORT}/logging/CaptureLogs.cpp)
