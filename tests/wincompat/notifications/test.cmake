# The tests act as the user with toastctl.
target_compile_definitions(${target} PRIVATE TOASTCTL_PATH="$<TARGET_FILE:toastctl>")
# The record codec test checks the stand-in's own wire form, so it sees wincompat's private headers.
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/wincompat/src)
