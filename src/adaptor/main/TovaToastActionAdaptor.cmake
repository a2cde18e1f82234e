# The toast action adaptor "TovaToastActionAdaptor.exe": the COM local server of the toast activator
# class, with its registration scripts and type library as resources.
set(tova_adaptor_main ${CMAKE_CURRENT_SOURCE_DIR}/adaptor/main)
file(GLOB tova_toast_action_adaptor_sources CONFIGURE_DEPENDS ${tova_adaptor_main}/*.cpp)
add_executable(tova_toast_action_adaptor ${tova_toast_action_adaptor_sources})
tova_include_root(tova_toast_action_adaptor PRIVATE adaptor/main)
target_link_libraries(tova_toast_action_adaptor PRIVATE tova_adaptor wincompat_winmain)
set_target_properties(tova_toast_action_adaptor PROPERTIES OUTPUT_NAME "TovaToastActionAdaptor.exe" SUFFIX "")
tova_deliverable_version_resource(tova_toast_action_adaptor TovaToastActionAdaptor)
tova_com_resources(tova_toast_action_adaptor
  REGISTRY 101 adaptor/resources/TovaToastActionAdaptor.rgs
  REGISTRY 106 adaptor/resources/NotificationActivationCallback.rgs
  TYPELIB 1 adaptor/resources/TovaToastActionAdaptor.tlb.txt)
