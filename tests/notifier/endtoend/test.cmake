# The end-to-end tests run the built notifier with the module host and the bus library; the whole road
# (module, adaptor, telemetry server) is set up from the build's machine manifest. Some download from the
# tests' HTTPS server.
add_dependencies(${target} tova_notifications solune ombrel tova_module_dll tova_toast_action_adaptor
                 telemetry_server)
target_link_libraries(${target} PRIVATE tova_machine_setup tova_test_https_server)
target_compile_definitions(${target} PRIVATE
  TOVA_NOTIFICATIONS_EXE_PATH="$<TARGET_FILE:tova_notifications>"
  TOVA_SOLUNE_EXE_PATH="$<TARGET_FILE:solune>"
  TOVA_OMBREL_DLL_PATH="$<TARGET_FILE:ombrel>")
