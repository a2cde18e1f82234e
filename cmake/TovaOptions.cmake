# Build-wide options: warnings, sanitizers, test switch.
option(TOVA_BUILD_TESTS "Build the test programs" ON)
set(TOVA_SANITIZE "" CACHE STRING "Sanitizer set: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")

add_compile_options(-Wall -Wextra -Werror)

# Thread-local variables live in the static TLS block, as those of a Windows DLL live in its image: a
# library loaded later takes its few bytes from the block's reserve when it is loaded, and no access goes
# through __tls_get_addr. (GCC 12's LeakSanitizer takes a small dynamically allocated TLS block that starts
# 16 bytes into a page for a glibc block with a header, reads a wrong range and crashes at exit.)
add_compile_options(-ftls-model=initial-exec)

# Debug information limited to line tables (-g1): backtraces and sanitizer reports keep file and line, a
# debugger sees no variables. The optimised Clang build of CI compiles about a fifth faster with it.
option(TOVA_LINE_TABLES_ONLY "Limit debug information to line tables (-g1)" OFF)
if(TOVA_LINE_TABLES_ONLY)
  add_compile_options(-g1)
endif()

if(TOVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TOVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TOVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown TOVA_SANITIZE value '${TOVA_SANITIZE}'")
endif()

# Programs and libraries carry their own copy of the C++ runtime, as Windows programs built with the
# static runtime do: a process start then maps and relocates no libstdc++.so (docs/benchmarks.md). A shared
# library keeps its copy to itself. The sanitizer builds keep the shared runtime, which their interceptors
# expect. The registry's database environment stays in a shared library of its own (wincompat/CMakeLists.txt):
# a process may open the database only once.
option(TOVA_STATIC_CXX_RUNTIME "Link the C++ runtime statically into programs and libraries" ON)
if(TOVA_STATIC_CXX_RUNTIME AND TOVA_SANITIZE STREQUAL "")
  set(tova_private_runtime "LINKER:--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a")
  add_link_options(-static-libstdc++ -static-libgcc
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:${tova_private_runtime}>"
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>:${tova_private_runtime}>")
endif()

# The key texts of scrambled configuration values: one for registry values, one for INI values, and the
# default that the value cipher takes when it is given no key text. Each is 38 characters, a GUID in braces.
# Values written under one key text read only under the same text, so every deliverable of one build (and
# of every build that shares a machine) must use the same three values.
set(TOVA_REGISTRY_SCRAMBLE_KEY "{E0FB820F-B281-46E7-84F3-F03F74034368}"
    CACHE STRING "Key text of scrambled registry values (a GUID in braces)")
set(TOVA_INI_SCRAMBLE_KEY "{BB6AD7B1-54A3-4726-B3E9-3A123C4706CA}"
    CACHE STRING "Key text of scrambled INI values (a GUID in braces)")
set(TOVA_DEFAULT_SCRAMBLE_KEY "{132590E3-8605-4EE4-88FA-D270F416F151}"
    CACHE STRING "Key text the value cipher takes when given none (a GUID in braces)")
# CMake's regular expressions have no counted repetition: the digit groups are spelled out.
string(REPEAT "[0-9A-Fa-f]" 4 tova_hex4)
set(tova_guid_form "^{${tova_hex4}${tova_hex4}-${tova_hex4}-${tova_hex4}-${tova_hex4}-${tova_hex4}${tova_hex4}${tova_hex4}}$")
foreach(setting TOVA_REGISTRY_SCRAMBLE_KEY TOVA_INI_SCRAMBLE_KEY TOVA_DEFAULT_SCRAMBLE_KEY)
  if(NOT "${${setting}}" MATCHES "${tova_guid_form}")
    message(FATAL_ERROR "${setting} must be a GUID in braces (38 characters), not '${${setting}}'")
  endif()
endforeach()
