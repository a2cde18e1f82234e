# Precompiled headers for the test programs: GoogleTest, GoogleMock and the standard headers most tests
# include are compiled once into one precompiled header that every test program reuses.
#
# Only with Clang, where it pays: the optimised Clang build of everything spends about 3 s of CPU less on
# each test source. GCC's precompiled header of the same headers (150 MB with debug information) takes
# longer to load than the headers take to parse, so GCC builds parse the headers (figures in docs/build.md).
option(TOVA_PRECOMPILE_TEST_HEADERS "Precompile the common test headers once for every test program (Clang)" ON)

set(tova_test_precompiled_headers
    <gmock/gmock.h> <gtest/gtest.h>
    <atomic> <chrono> <filesystem> <fstream> <functional> <future> <map> <memory> <optional> <string>
    <thread> <vector>)

# tova_collect_targets(<out-var> <dir>): the targets defined in <dir> and every folder below it.
function(tova_collect_targets out dir)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tova_collect_targets(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tova_precompile_test_headers(<dir>): every GoogleTest program defined in <dir> or below reuses the
# precompiled header of tova_test_headers, a stand-alone program compiled with the same flags as the tests
# (a precompiled header is only valid for code compiled with the flags it was made with).
function(tova_precompile_test_headers dir)
  if(NOT TOVA_PRECOMPILE_TEST_HEADERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  set(host_source ${CMAKE_BINARY_DIR}/tova_test_headers.cpp)
  file(CONFIGURE OUTPUT ${host_source} CONTENT "int main() { return 0; }\n")
  add_executable(tova_test_headers EXCLUDE_FROM_ALL ${host_source})
  target_link_libraries(tova_test_headers PRIVATE GTest::gmock GTest::gtest Threads::Threads)
  target_precompile_headers(tova_test_headers PRIVATE ${tova_test_precompiled_headers})

  tova_collect_targets(targets ${dir})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "GTest::")
      target_precompile_headers(${target} REUSE_FROM tova_test_headers)
    endif()
  endforeach()
endfunction()
