# Include roots: a library of the system sees its own headers and those of the libraries it links, no
# others.
#
# Every include in src/ is written from src/ ("foundation/Logging/Log.h", "module/status/ModuleStatus.h").
# So a library's include root is not src/ but a folder made in the build tree,
# ${CMAKE_BINARY_DIR}/include/<target>/, holding under their src/ paths symbolic links to the folders (or,
# where a folder is shared with other libraries, the headers) the library owns. No two libraries own the same
# folder, so including a header of a library that the target does not link fails to compile.

set(TOVA_INCLUDE_ROOTS_DIR ${CMAKE_BINARY_DIR}/include)

# tova_owned_paths(<out-var> <folder> <exclude-regex>): the paths under src/ that make up <folder> without
# what <exclude-regex> (matched against absolute paths, each folder's with a trailing "/") takes out: the
# folder itself when nothing below it is taken out; else its headers and the owned paths of each
# subfolder. An empty regex takes out nothing.
function(tova_owned_paths out folder exclude)
  set(source_root ${PROJECT_SOURCE_DIR}/src)
  set(dir ${source_root}/${folder})
  set(split FALSE)
  if(exclude)
    file(GLOB_RECURSE below LIST_DIRECTORIES true ${dir}/*)
    foreach(path IN LISTS below)
      if(IS_DIRECTORY ${path})
        string(APPEND path "/")
      endif()
      if(path MATCHES "${exclude}")
        set(split TRUE)
        break()
      endif()
    endforeach()
  endif()
  if(NOT split)
    set(${out} ${folder} PARENT_SCOPE)
    return()
  endif()
  set(result)
  # A header added to a shared folder must reach the root: a new entry there configures again.
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*)
  foreach(child IN LISTS children)
    file(RELATIVE_PATH relative ${source_root} ${child})
    if(IS_DIRECTORY ${child})
      if(NOT "${child}/" MATCHES "${exclude}")
        tova_owned_paths(owned ${relative} "${exclude}")
        list(APPEND result ${owned})
      endif()
    elseif(child MATCHES "\\.h$" AND NOT child MATCHES "${exclude}")
      list(APPEND result ${relative})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tova_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <path>...): makes the include root of <target> with
# a link for each path (a folder or a file, relative to src/) and gives it to the target in that scope.
function(tova_include_root target scope)
  set(root ${TOVA_INCLUDE_ROOTS_DIR}/${target})
  # The guard: a path may have one owner only, and may not lie inside (or hold) another owner's path.
  get_property(claimed GLOBAL PROPERTY TOVA_INCLUDE_ROOT_PATHS)
  foreach(path IN LISTS ARGN)
    foreach(entry IN LISTS claimed)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 other_path)
      list(GET entry 1 other_target)
      string(FIND "${path}/" "${other_path}/" inside)
      string(FIND "${other_path}/" "${path}/" holds)
      if(inside EQUAL 0 OR holds EQUAL 0)
        message(FATAL_ERROR "Include roots overlap: ${target} owns src/${path}, ${other_target} owns "
                            "src/${other_path}")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TOVA_INCLUDE_ROOT_PATHS "${path}|${target}")
  endforeach()
  # Links of an earlier configure go (only the links are removed, never what they point to).
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARGN)
    set(link ${root}/${path})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${path} ${link} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
