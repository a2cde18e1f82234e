# Windows Runtime notifications (docs/wincompat/notifications.md): the machine's notification service,
# which the library starts on demand, and toastctl, the user's hand on the toasts.
add_executable(wincompat_toast_service ${CMAKE_CURRENT_LIST_DIR}/../notifications/toast_service.cpp)
target_link_libraries(wincompat_toast_service PRIVATE wincompat)
target_include_directories(wincompat_toast_service PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
set_target_properties(wincompat_toast_service PROPERTIES OUTPUT_NAME toastsvc)

add_executable(toastctl ${CMAKE_CURRENT_LIST_DIR}/../notifications/toastctl.cpp)
target_link_libraries(toastctl PRIVATE wincompat)

# The library starts the service by its built path (WINCOMPAT_TOAST_SERVICE overrides it at run time).
target_compile_definitions(wincompat PRIVATE WINCOMPAT_TOAST_SERVICE_PATH="$<TARGET_FILE:wincompat_toast_service>")

# Every test program may show toasts: build the service and toastctl with them. (The test targets are made
# after this file is read, so this runs at the end of the configuration.)
function(wincompat_notifications_test_dependencies)
  get_property(subdirectories DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  if(NOT "${CMAKE_SOURCE_DIR}/tests" IN_LIST subdirectories)
    return()
  endif()
  get_property(test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS test_targets)
    if(target MATCHES "^test_")
      add_dependencies(${target} wincompat_toast_service toastctl)
    endif()
  endforeach()
  foreach(target IN ITEMS test_wincompat_notifications test_module_toast)
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE TOASTCTL_PATH="$<TARGET_FILE:toastctl>")
    endif()
  endforeach()
  # The toast wrapper's removal through the settings manager runs over the loopback bus library.
  if(TARGET test_module_toast AND TARGET bus_test_loopback)
    add_dependencies(test_module_toast bus_test_loopback)
    target_compile_definitions(test_module_toast PRIVATE BUS_LOOPBACK_DLL_PATH="$<TARGET_FILE:bus_test_loopback>")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL wincompat_notifications_test_dependencies)
