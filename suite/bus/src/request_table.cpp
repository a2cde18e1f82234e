#include "request_table.h"

namespace ombrel {

RequestTable::Clock::time_point RequestTable::deadlineAfter(Clock::time_point now, std::uint64_t timeoutMs) {
    // A century is "never" for a request and keeps the arithmetic far from overflow.
    constexpr std::uint64_t kLongest = 100ull * 365 * 24 * 3600 * 1000;
    return now + std::chrono::milliseconds(timeoutMs < kLongest ? timeoutMs : kLongest);
}

void RequestTable::add(std::uint64_t correlation, const Pending& pending) {
    m_pending.emplace(correlation, pending);
    m_deadlines.emplace(pending.deadline, correlation);
}

std::optional<RequestTable::Pending> RequestTable::take(std::uint64_t correlation) {
    auto found = m_pending.find(correlation);
    if (found == m_pending.end())
        return std::nullopt;
    Pending pending = found->second;
    m_deadlines.erase({pending.deadline, correlation});
    m_pending.erase(found);
    return pending;
}

void RequestTable::removeRequester(std::uint64_t token) {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->second.requester == token) {
            m_deadlines.erase({it->second.deadline, it->first});
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::pair<std::uint64_t, RequestTable::Pending>> RequestTable::expire(Clock::time_point now) {
    std::vector<std::pair<std::uint64_t, Pending>> expired;
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        std::uint64_t correlation = m_deadlines.begin()->second;
        m_deadlines.erase(m_deadlines.begin());
        auto found = m_pending.find(correlation);
        expired.emplace_back(correlation, found->second);
        m_pending.erase(found);
    }
    return expired;
}

std::optional<RequestTable::Clock::time_point> RequestTable::nextDeadline() const {
    if (m_deadlines.empty())
        return std::nullopt;
    return m_deadlines.begin()->first;
}

} // namespace ombrel
