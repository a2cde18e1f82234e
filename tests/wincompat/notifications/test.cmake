# The tests act as the user with toastctl.
target_compile_definitions(${target} PRIVATE TOASTCTL_PATH="$<TARGET_FILE:toastctl>")
