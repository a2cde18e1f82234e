# The module library "TovaModule.dll": the module host's plug-in. It exports CreateObject, GetVersionNum,
# GetVersionStr and ReleaseObject, nothing else; everything it links (its copy of the platform layer
# included) stays bound inside it. It is never unmapped (-z nodelete): the threads and process-wide objects
# of its platform layer and of the bus library it loads live until the process ends, and its static
# objects (the logger among them) are destroyed at process exit instead of at FreeLibrary.
set(tova_module_main ${CMAKE_CURRENT_SOURCE_DIR}/module/main)
file(GLOB tova_module_dll_sources CONFIGURE_DEPENDS ${tova_module_main}/*.cpp)
add_library(tova_module_dll SHARED ${tova_module_dll_sources})
# Its root is public for the tests, which read the function table's declaration (ModuleFunctions.h).
tova_include_root(tova_module_dll PUBLIC module/main)
target_link_libraries(tova_module_dll PRIVATE tova_module tova_toast_common tova_messaging)
target_link_options(tova_module_dll PRIVATE -Wl,--version-script=${tova_module_main}/TovaModule.exports.map
                                            -Wl,--no-undefined -Wl,-z,nodelete)
set_target_properties(tova_module_dll PROPERTIES
  OUTPUT_NAME "TovaModule.dll" PREFIX "" SUFFIX ""
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${tova_module_main}/TovaModule.exports.map)
tova_deliverable_version_resource(tova_module_dll TovaModule)
