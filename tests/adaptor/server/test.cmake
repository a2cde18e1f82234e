# The server tests install the built program, the module host and the bus library with the machine set-up.
add_dependencies(${target} tova_toast_action_adaptor solune ombrel)
target_link_libraries(${target} PRIVATE tova_machine_setup)
