// The broker's requests that await their reply, by correlation id, with their deadlines.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ombrel {

class RequestTable {
public:
    using Clock = std::chrono::steady_clock;

    struct Pending {
        std::uint64_t requester; // the token of the requesting handle
        std::uint64_t key;       // the handle's own key of the request
        Clock::time_point deadline;
    };

    // The deadline of a request made at `now` with the given time-out (saturated far in the future).
    static Clock::time_point deadlineAfter(Clock::time_point now, std::uint64_t timeoutMs);

    void add(std::uint64_t correlation, const Pending& pending);
    // Removes and returns the request, when it still awaits its reply.
    std::optional<Pending> take(std::uint64_t correlation);
    void removeRequester(std::uint64_t token);
    // Removes and returns every request whose deadline is not after `now`, earliest first.
    std::vector<std::pair<std::uint64_t, Pending>> expire(Clock::time_point now);
    std::optional<Clock::time_point> nextDeadline() const;

private:
    std::unordered_map<std::uint64_t, Pending> m_pending;
    std::set<std::pair<Clock::time_point, std::uint64_t>> m_deadlines;
};

} // namespace ombrel
