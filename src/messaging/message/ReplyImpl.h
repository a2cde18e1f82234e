// The Reply of a request: waits for the outcome that the bus client stores when the host answers, up to
// a deadline of time-out + 1000 ms from the Reply's making. Used by one thread; no lock of its own.
#pragma once

#include "messaging/message/Reply.h"
#include "messaging/message/ReplyOutcome.h"

#include <cstdint>
#include <memory>

namespace Ostrel {

class ReplyImpl : public Reply {
public:
    static std::shared_ptr<Reply> create(ReplyOutcome outcome, const std::uint64_t& timeoutMs);

    // Status pending, no message, deadline = now + time-out + 1000 ms (the latest representable time when
    // that sum does not fit).
    ReplyImpl(ReplyOutcome outcome, std::uint64_t timeoutMs);

    ReplyStatus getStatus() const override;
    std::shared_ptr<Message> getMessage() const override;
    ReplyStatus wait() override;
    ReplyStatus waitFor(std::uint64_t milliseconds) override;

    // Milliseconds of the unbiased interrupt time.
    static std::uint64_t now();

private:
    // Waits for the outcome until the deadline and reads it; the result is the new status.
    ReplyStatus getReplyMessage();

    ReplyStatus m_status = REPLY_STATUS_PENDING;
    std::shared_ptr<Message> m_message;
    ReplyOutcome m_outcome;
    std::uint64_t m_deadline;
};

} // namespace Ostrel
