# Version resources: a program or library carries its version record in the ELF section ".wcrsrc", where
# GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW find it without loading the file.
#
#   tova_version_resource(<target>
#       FILE_VERSION <a.b.c.d>
#       PRODUCT_VERSION <a.b.c.d>
#       [TRANSLATIONS <llll/cccc>...]
#       [STRINGS <llll/cccc:Name=Value>...])
#
# - FILE_VERSION, PRODUCT_VERSION: four decimal numbers of 0 to 65535; they fill the fixed information.
# - TRANSLATIONS: the "\VarFileInfo\Translation" list, in order; each entry a language and a code page of
#   four hexadecimal digits each (0409/04B0). Without it the resource has no translation list.
# - STRINGS: the string tables. Each entry names its table by language and code page, then the string's
#   name and value, split at the first "=" ("0409/04B0:FileVersion=2.1.0.7"). A table is made for each pair
#   named, in the order of first use; strings keep their order. A value may not hold ";" (CMake lists).
#   Texts are written as UTF-8; the CMake file must be UTF-8 too.
# The file type is VFT_DLL for a library and VFT_APP otherwise. One resource per target: a second call on
# the same target is an error. docs/wincompat/version.md describes the record's layout.

# Appends the little-endian bytes of a number (as C literals) to the list named by out_list.
function(_tova_vr_number _vr_list _vr_value _vr_count)
  set(_vr_result ${${_vr_list}})
  foreach(_vr_i RANGE 1 ${_vr_count})
    math(EXPR _vr_byte "${_vr_value} & 255" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR _vr_value "${_vr_value} >> 8")
    list(APPEND _vr_result ${_vr_byte})
  endforeach()
  set(${_vr_list} ${_vr_result} PARENT_SCOPE)
endfunction()

# Appends a text: its length in bytes (u32) and its UTF-8 bytes.
function(_tova_vr_text _vr_list _vr_text)
  set(_vr_result ${${_vr_list}})
  string(LENGTH "${_vr_text}" _vr_length)
  _tova_vr_number(_vr_result ${_vr_length} 4)
  if(_vr_length GREATER 0)
    string(HEX "${_vr_text}" _vr_hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1;" _vr_hex "${_vr_hex}")
    list(APPEND _vr_result ${_vr_hex})
  endif()
  set(${_vr_list} ${_vr_result} PARENT_SCOPE)
endfunction()

# Parses "a.b.c.d" into the two packed numbers (MS, LS) of the fixed information.
function(_tova_vr_version target what text out_ms out_ls)
  if(NOT text MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "tova_version_resource(${target}): ${what} '${text}' is not a.b.c.d")
  endif()
  foreach(i 1 2 3 4)
    if(CMAKE_MATCH_${i} GREATER 65535)
      message(FATAL_ERROR "tova_version_resource(${target}): ${what} '${text}' has a part above 65535")
    endif()
  endforeach()
  math(EXPR ms "(${CMAKE_MATCH_1} << 16) | ${CMAKE_MATCH_2}")
  math(EXPR ls "(${CMAKE_MATCH_3} << 16) | ${CMAKE_MATCH_4}")
  set(${out_ms} ${ms} PARENT_SCOPE)
  set(${out_ls} ${ls} PARENT_SCOPE)
endfunction()

# Checks "llll/cccc" and appends its two numbers (u16 language, u16 code page) to the byte list.
function(_tova_vr_translation _vr_target _vr_list _vr_text)
  set(_vr_hex4 "[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]")
  if(NOT _vr_text MATCHES "^(${_vr_hex4})/(${_vr_hex4})$")
    message(FATAL_ERROR "tova_version_resource(${_vr_target}): translation '${_vr_text}' is not llll/cccc (hexadecimal)")
  endif()
  set(_vr_result ${${_vr_list}})
  _tova_vr_number(_vr_result "0x${CMAKE_MATCH_1}" 2)
  _tova_vr_number(_vr_result "0x${CMAKE_MATCH_2}" 2)
  set(${_vr_list} ${_vr_result} PARENT_SCOPE)
endfunction()

function(tova_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 VR "" "FILE_VERSION;PRODUCT_VERSION" "TRANSLATIONS;STRINGS")
  if(VR_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tova_version_resource(${target}): unexpected arguments '${VR_UNPARSED_ARGUMENTS}'")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "tova_version_resource: '${target}' is not a target")
  endif()
  if(NOT VR_FILE_VERSION OR NOT VR_PRODUCT_VERSION)
    message(FATAL_ERROR "tova_version_resource(${target}): FILE_VERSION and PRODUCT_VERSION are required")
  endif()
  get_target_property(done ${target} TOVA_VERSION_RESOURCE)
  if(done)
    message(FATAL_ERROR "tova_version_resource(${target}): the target already has a version resource")
  endif()
  set_target_properties(${target} PROPERTIES TOVA_VERSION_RESOURCE ON)

  _tova_vr_version(${target} FILE_VERSION "${VR_FILE_VERSION}" file_ms file_ls)
  _tova_vr_version(${target} PRODUCT_VERSION "${VR_PRODUCT_VERSION}" product_ms product_ls)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY" OR kind STREQUAL "MODULE_LIBRARY")
    set(file_type 2) # VFT_DLL
  else()
    set(file_type 1) # VFT_APP
  endif()

  # Fixed information: versions, flags mask, flags, OS (VOS_NT_WINDOWS32), type, subtype.
  set(body)
  foreach(value ${file_ms} ${file_ls} ${product_ms} ${product_ls} 63 0 0x40004 ${file_type} 0)
    _tova_vr_number(body ${value} 4)
  endforeach()

  list(LENGTH VR_TRANSLATIONS count)
  _tova_vr_number(body ${count} 4)
  foreach(translation IN LISTS VR_TRANSLATIONS)
    _tova_vr_translation(${target} body "${translation}")
  endforeach()

  # Group the strings by table, keeping the order in which tables and strings first appear.
  set(tables)
  foreach(entry IN LISTS VR_STRINGS)
    if(NOT entry MATCHES "^([^:]+):([^=]+)=(.*)$")
      message(FATAL_ERROR "tova_version_resource(${target}): string '${entry}' is not llll/cccc:Name=Value")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" table)
    string(REPLACE "/" "_" table_var "${table}")
    set(name "${CMAKE_MATCH_2}")
    set(value "${CMAKE_MATCH_3}")
    if(NOT table IN_LIST tables)
      list(APPEND tables ${table})
      set(strings_${table_var})
      set(count_${table_var} 0)
    endif()
    set(encoded)
    _tova_vr_text(encoded "${name}")
    _tova_vr_text(encoded "${value}")
    list(APPEND strings_${table_var} ${encoded})
    math(EXPR count_${table_var} "${count_${table_var}} + 1")
  endforeach()
  list(LENGTH tables count)
  _tova_vr_number(body ${count} 4)
  foreach(table IN LISTS tables)
    string(REPLACE "/" "_" table_var "${table}")
    _tova_vr_translation(${target} body "${table}")
    _tova_vr_number(body ${count_${table_var}} 4)
    list(APPEND body ${strings_${table_var}})
  endforeach()

  # Header: the magic "WCRSRC01" and the record's whole size.
  list(LENGTH body body_size)
  math(EXPR size "${body_size} + 12")
  set(record 0x57 0x43 0x52 0x53 0x52 0x43 0x30 0x31)
  _tova_vr_number(record ${size} 4)
  list(APPEND record ${body})

  list(JOIN record ", " bytes)
  string(MAKE_C_IDENTIFIER "${target}" identifier)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/version_resource/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// Version resource of ${target}, made by tova_version_resource(). Do not edit.
__attribute__((section(\".wcrsrc\"), used, aligned(4))) static const unsigned char tova_version_record_${identifier}[] = {
    ${bytes}};
" @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()

# The version resource of a deliverable:
#
#   tova_deliverable_version_resource(<target> <name>)
#
# File and product version are the project's (project(... VERSION a.b.c[.d]), the fourth part 0 when it
# gives none); the one string table (English, Unicode) names the product, the deliverable <name> (its
# description and internal name) and the file (the target's OUTPUT_NAME, set before the call).
function(tova_deliverable_version_resource target name)
  set(parts)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${CMAKE_PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND parts 0)
    else()
      list(APPEND parts ${CMAKE_PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN parts "." version)
  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    message(FATAL_ERROR "tova_deliverable_version_resource(${target}): set the target's OUTPUT_NAME first")
  endif()
  tova_version_resource(${target}
    FILE_VERSION ${version}
    PRODUCT_VERSION ${version}
    TRANSLATIONS 0409/04B0
    STRINGS "0409/04B0:CompanyName=Varnex"
            "0409/04B0:FileDescription=${name}"
            "0409/04B0:FileVersion=${version}"
            "0409/04B0:InternalName=${name}"
            "0409/04B0:OriginalFilename=${file_name}"
            "0409/04B0:ProductName=TovaModule"
            "0409/04B0:ProductVersion=${version}")
endfunction()
