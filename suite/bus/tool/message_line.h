// One received bus message as one JSON line (UTF-8): name, publisher, data, session, flags, correlation.
#pragma once

#include "ombrel/message_header.h"

#include <string>

namespace ombrel {

std::string messageLine(const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                        const char16_t* data);

} // namespace ombrel
