# Unity builds of the test programs: the sources of one GoogleTest program are compiled together, in
# batches of TOVA_UNITY_TEST_BATCH sources, so that GoogleTest, GoogleMock and the standard headers are
# parsed, and their templates compiled, once per batch instead of once per source.
option(TOVA_UNITY_TESTS "Compile each test program's sources together (unity build)" OFF)
set(TOVA_UNITY_TEST_BATCH 0 CACHE STRING "Sources of one test program compiled together (0: all of them)")

# tova_test_unity(<target>): the test program <target> is built as a unity build when TOVA_UNITY_TESTS is on.
function(tova_test_unity target)
  if(TOVA_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOVA_UNITY_TEST_BATCH})
  endif()
endfunction()
