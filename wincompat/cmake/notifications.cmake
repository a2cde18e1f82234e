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
