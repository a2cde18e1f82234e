# The tests register their application ids with the machine set-up and act as the user with toastctl; the
# toast wrapper's removal through the settings manager runs over the loopback bus library.
add_dependencies(${target} bus_test_loopback)
target_link_libraries(${target} PRIVATE tova_machine_setup)
target_compile_definitions(${target} PRIVATE TOASTCTL_PATH="$<TARGET_FILE:toastctl>"
                                             BUS_LOOPBACK_DLL_PATH="$<TARGET_FILE:bus_test_loopback>")
