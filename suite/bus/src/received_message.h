// A received bus message as the table's callbacks take it: the header inside the received frame and the
// three texts decoded to zero-terminated UTF-16. A dispatch thread keeps one and reuses it.
#pragma once

#include "ombrel/message_header.h"

#include <zmq.hpp>

#include <string>

namespace ombrel {

class ReceivedMessage {
public:
    // False when the frame is not a well-formed body; the frame must outlive the use of header().
    bool decode(const zmq::message_t& body);

    const MessageHeader* header() const { return m_header; }
    const char16_t* name() const { return m_texts[0].c_str(); }
    const char16_t* publisher() const { return m_texts[1].c_str(); }
    const char16_t* data() const { return m_texts[2].c_str(); }

private:
    const MessageHeader* m_header = nullptr;
    std::u16string m_texts[3];
};

} // namespace ombrel
