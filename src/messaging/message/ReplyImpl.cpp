#include "messaging/message/ReplyImpl.h"

#include "foundation/Logging/Log.h"

#include "wincompat/windows.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace Ostrel {

namespace {

// A Reply waits this long past the request's own time-out.
constexpr std::uint64_t graceMs = 1000;
// The longest single wait handed to the standard library, far below what its clock arithmetic can hold.
constexpr std::uint64_t longestSliceMs = 24ull * 60 * 60 * 1000;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

bool isReady(const ReplyOutcome& outcome) {
    return outcome.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

// Waits up to the given time for the outcome; true when it is there.
bool waitForOutcome(const ReplyOutcome& outcome, std::uint64_t milliseconds) {
    for (;;) {
        std::uint64_t slice = std::min(milliseconds, longestSliceMs);
        if (outcome.wait_for(std::chrono::milliseconds(slice)) == std::future_status::ready)
            return true;
        milliseconds -= slice;
        if (milliseconds == 0)
            return false;
    }
}

} // namespace

std::shared_ptr<Reply> ReplyImpl::create(ReplyOutcome outcome, const std::uint64_t& timeoutMs) {
    return std::make_shared<ReplyImpl>(std::move(outcome), timeoutMs);
}

ReplyImpl::ReplyImpl(ReplyOutcome outcome, std::uint64_t timeoutMs)
    : m_outcome(std::move(outcome)), m_deadline(saturatingAdd(saturatingAdd(now(), timeoutMs), graceMs)) {}

std::uint64_t ReplyImpl::now() {
    ULONGLONG ticks = 0;
    QueryUnbiasedInterruptTime(&ticks);
    return ticks / 10000;
}

ReplyStatus ReplyImpl::getStatus() const {
    return m_status;
}

std::shared_ptr<Message> ReplyImpl::getMessage() const {
    return m_status == REPLY_STATUS_SUCCESS ? m_message : nullptr;
}

ReplyStatus ReplyImpl::wait() {
    if (m_status == REPLY_STATUS_PENDING)
        m_status = getReplyMessage();
    return m_status;
}

ReplyStatus ReplyImpl::waitFor(std::uint64_t milliseconds) {
    if (!m_outcome.valid()) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Reply future is in an invalid state. Returning.");
        m_status = REPLY_STATUS_INVALID;
        return m_status;
    }
    if (!waitForOutcome(m_outcome, milliseconds)) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING, L"Reply waitFor timed out. Returning.");
        return m_status;
    }
    m_status = getReplyMessage();
    return m_status;
}

ReplyStatus ReplyImpl::getReplyMessage() {
    if (!m_outcome.valid()) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Reply future is in an invalid state. Returning.");
        return REPLY_STATUS_INVALID;
    }
    while (!isReady(m_outcome)) {
        // Compared, not subtracted first: a deadline in the past never becomes a long wait.
        std::uint64_t current = now();
        if (current > m_deadline) {
            TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Reply future did not get fulfilled on time. Returning.");
            return REPLY_STATUS_TIMEOUT;
        }
        waitForOutcome(m_outcome, m_deadline - current);
    }
    try {
        std::shared_ptr<Message> message = m_outcome.get();
        if (!message)
            return REPLY_STATUS_INVALID;
        m_message = std::move(message);
        return REPLY_STATUS_SUCCESS;
    } catch (const std::system_error& error) {
        return error.code() == std::errc::operation_canceled ? REPLY_STATUS_TIMEOUT : REPLY_STATUS_INVALID;
    } catch (...) {
        return REPLY_STATUS_INVALID;
    }
}

} // namespace Ostrel
