# The notifier program "TovaNotifications.exe": the module starts it in the user's session for every toast
# request.
set(tova_notifier_main ${CMAKE_CURRENT_SOURCE_DIR}/notifier/main)
file(GLOB tova_notifications_sources CONFIGURE_DEPENDS ${tova_notifier_main}/*.cpp)
add_executable(tova_notifications ${tova_notifications_sources})
tova_include_root(tova_notifications PRIVATE notifier/main)
target_link_libraries(tova_notifications PRIVATE tova_notifier wincompat_main)
set_target_properties(tova_notifications PROPERTIES OUTPUT_NAME "TovaNotifications.exe" SUFFIX "")
tova_deliverable_version_resource(tova_notifications TovaNotifications)
tova_start_order(tova_notifications ${tova_notifier_main}/TovaNotifications.start-order)
