# Helpers that keep the per-folder CMake files short. Sources are collected by glob so that adding a file
# to a folder needs no edit of a CMake file.

# tova_glob_sources(<out-var> <dir>...): every .cpp below the given folders.
function(tova_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
