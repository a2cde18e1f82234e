# Programs started for every toast are linked with the functions that their start runs laid side by side
# (lld's symbol ordering), so that a start touches a few dozen pages of the program's code instead of a
# couple of hundred scattered over it: on a machine where a page's first touch is dear, that is most of a
# start's cost (docs/benchmarks.md). It needs lld and a section for each function; the sanitizer builds keep
# the usual layout. `scripts/start-order` writes the lists; a name that a later change removed or renamed is
# skipped, so a stale list costs time only.
option(TOVA_START_ORDER "Lay out the functions that a program's start runs side by side (needs ld.lld)" ON)
set(tova_start_order_active OFF)
if(TOVA_START_ORDER AND TOVA_SANITIZE STREQUAL "")
  find_program(TOVA_LLD NAMES ld.lld)
  if(TOVA_LLD)
    set(tova_start_order_active ON)
    add_compile_options(-ffunction-sections)
  else()
    message(STATUS "ld.lld not found: programs keep the default layout of their functions")
  endif()
endif()

# Links `target` with the functions named in `list` (one mangled name a line) first, in that order.
function(tova_start_order target list)
  if(tova_start_order_active)
    target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${list}"
                        "LINKER:--no-warn-symbol-ordering")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  endif()
endfunction()
