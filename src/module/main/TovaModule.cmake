# The module library "TovaModule.dll": the module host's plug-in. It exports CreateObject, GetVersionNum,
# GetVersionStr and ReleaseObject, nothing else; everything it links (its copy of the platform layer
# included) stays bound inside it. It is never unmapped (-z nodelete): the threads and process-wide objects
# of its platform layer and of the bus library it loads live until the process ends, and its static
# objects (the logger among them) are destroyed at process exit instead of at FreeLibrary.
set(tova_module_main ${CMAKE_CURRENT_SOURCE_DIR}/module/main)
file(GLOB tova_module_dll_sources CONFIGURE_DEPENDS ${tova_module_main}/*.cpp)
add_library(tova_module_dll SHARED ${tova_module_dll_sources})
target_link_libraries(tova_module_dll PRIVATE tova_module tova_toast_common tova_messaging)
target_link_options(tova_module_dll PRIVATE -Wl,--version-script=${tova_module_main}/TovaModule.exports.map
                                            -Wl,--no-undefined -Wl,-z,nodelete)
set_target_properties(tova_module_dll PROPERTIES
  OUTPUT_NAME "TovaModule.dll" PREFIX "" SUFFIX ""
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${tova_module_main}/TovaModule.exports.map)
tova_deliverable_version_resource(tova_module_dll TovaModule)

# The tests that drive the built library as the host does (tests/module/exports) load it, the bus library
# and the module host from the build tree. The test target is made later (tests/), so this runs once the
# whole project is read.
function(tova_module_wire_export_tests)
  if(TARGET test_module_exports AND TARGET ombrel AND TARGET solune)
    add_dependencies(test_module_exports tova_module_dll ombrel solune)
    target_compile_definitions(test_module_exports PRIVATE
      TOVA_MODULE_DLL_PATH="$<TARGET_FILE:tova_module_dll>"
      OMBREL_DLL_PATH="$<TARGET_FILE:ombrel>"
      SOLUNE_EXE_PATH="$<TARGET_FILE:solune>")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tova_module_wire_export_tests)
