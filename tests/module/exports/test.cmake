# The tests drive the built library as the host does: they load it, the bus library and the module host
# from the build tree.
add_dependencies(${target} tova_module_dll ombrel solune)
target_compile_definitions(${target} PRIVATE
  TOVA_MODULE_DLL_PATH="$<TARGET_FILE:tova_module_dll>"
  OMBREL_DLL_PATH="$<TARGET_FILE:ombrel>"
  SOLUNE_EXE_PATH="$<TARGET_FILE:solune>")
# The function table's declaration comes from the library's include root; the library itself is loaded,
# not linked.
target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:tova_module_dll,INTERFACE_INCLUDE_DIRECTORIES>)
