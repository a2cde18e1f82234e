# ZeroMQ, found once for every user: the target ZeroMQ::libzmq (header and library). Only zmq.h is needed
# to compile against it, so it is found by its header and library rather than through pkg-config: Debian's
# libzmq.pc names the include folders of libzmq's own dependencies as -isystem flags, which CMake's
# pkg_check_modules gives as include folders on a build folder's first configure and as compile options
# on every later one, so a second configure would change every command that uses them.
find_path(ZMQ_INCLUDE_DIR zmq.h REQUIRED)
find_library(ZMQ_LIBRARY zmq REQUIRED)
if(NOT TARGET ZeroMQ::libzmq)
  add_library(ZeroMQ::libzmq UNKNOWN IMPORTED GLOBAL)
  set_target_properties(ZeroMQ::libzmq PROPERTIES
    IMPORTED_LOCATION ${ZMQ_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${ZMQ_INCLUDE_DIR})
endif()
