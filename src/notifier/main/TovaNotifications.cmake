# The notifier program "TovaNotifications.exe": the module starts it in the user's session for every toast
# request.
set(tova_notifier_main ${CMAKE_CURRENT_SOURCE_DIR}/notifier/main)
file(GLOB tova_notifications_sources CONFIGURE_DEPENDS ${tova_notifier_main}/*.cpp)
add_executable(tova_notifications ${tova_notifications_sources})
target_link_libraries(tova_notifications PRIVATE tova_notifier wincompat_main)
set_target_properties(tova_notifications PROPERTIES OUTPUT_NAME "TovaNotifications.exe" SUFFIX "")
tova_deliverable_version_resource(tova_notifications TovaNotifications)

# The end-to-end tests run the built program with the module host and the bus library: they are built
# first, and the tests learn where they are. (Deferred to the top folder, where the test targets exist.)
function(tova_notifier_end_to_end_test_inputs)
  if(TARGET test_notifier_endtoend)
    add_dependencies(test_notifier_endtoend tova_notifications solune ombrel)
    # The whole road (module, adaptor, telemetry server) is set up from the build's machine manifest.
    target_link_libraries(test_notifier_endtoend PRIVATE tova_machine_setup)
    foreach(component IN ITEMS tova_module_dll tova_toast_action_adaptor telemetry_server)
      if(TARGET ${component})
        add_dependencies(test_notifier_endtoend ${component})
      endif()
    endforeach()
    target_compile_definitions(test_notifier_endtoend PRIVATE
      TOVA_NOTIFICATIONS_EXE_PATH="$<TARGET_FILE:tova_notifications>"
      TOVA_SOLUNE_EXE_PATH="$<TARGET_FILE:solune>"
      TOVA_OMBREL_DLL_PATH="$<TARGET_FILE:ombrel>")
  endif()
endfunction()
cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL tova_notifier_end_to_end_test_inputs)")
