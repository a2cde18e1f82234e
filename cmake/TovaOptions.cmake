# Build-wide options: warnings, sanitizers, test switch.
option(TOVA_BUILD_TESTS "Build the test programs" ON)
set(TOVA_SANITIZE "" CACHE STRING "Sanitizer set: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")

add_compile_options(-Wall -Wextra -Werror)

if(TOVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TOVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TOVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown TOVA_SANITIZE value '${TOVA_SANITIZE}'")
endif()
