// ZeroMQ, the transport of COM's and the Windows Runtime's calls between processes, for the files that use
// it: include this instead of <zmq.hpp>. The library is loaded when the first of these calls runs, so a
// program that never talks to another process through them does not map it (nor the dozen libraries it needs)
// at start. Without the library every call fails with ELIBACC, which the callers report as they report any
// transport failure.
#pragma once

#include "internal/zmq_api.h"

#define zmq_ctx_new ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_ctx_new>
#define zmq_ctx_set ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_ctx_set>
#define zmq_ctx_term ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_ctx_term>
#define zmq_errno ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_errno>
#define zmq_strerror ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_strerror>
#define zmq_socket ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_socket>
#define zmq_close ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_close>
#define zmq_bind ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_bind>
#define zmq_connect ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_connect>
#define zmq_setsockopt ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_setsockopt>
#define zmq_send ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_send>
#define zmq_poll ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_poll>
#define zmq_msg_init ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_msg_init>
#define zmq_msg_close ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_msg_close>
#define zmq_msg_data ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_msg_data>
#define zmq_msg_size ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_msg_size>
#define zmq_msg_more ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_msg_more>
#define zmq_msg_send ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_msg_send>
#define zmq_msg_recv ::wincompat::zmqlib::call<&::wincompat::zmqlib::Api::zmq_msg_recv>

#include <zmq.hpp>
#include <zmq_addon.hpp>
