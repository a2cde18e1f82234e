#include "received_message.h"

#include "utf8.h"
#include "wire.h"

#include <span>

namespace ombrel {

bool ReceivedMessage::decode(const zmq::message_t& body) {
    auto view = wire::parseBody({static_cast<const std::byte*>(body.data()), body.size()});
    if (!view)
        return false;
    const std::string_view texts[3] = {view->name, view->publisher, view->data};
    for (int i = 0; i < 3; ++i) {
        m_texts[i].clear();
        if (!appendUtf16(texts[i], m_texts[i]))
            return false;
    }
    m_header = static_cast<const MessageHeader*>(body.data());
    return true;
}

} // namespace ombrel
