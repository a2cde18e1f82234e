// The machine's notification service: keeps the toasts, replaces a toast by tag, group and application
// id, expires toasts (its timers run faster by the time scale), and sends each toast's end to the process
// that showed it. One per machine (the holder of <root>/run/notifications/service.lock); it ends when its
// machine's run folder is gone, when it has kept no toast and received nothing for a minute, or when it
// has received nothing for 30 minutes.
#include "internal/root.h"
#include "internal/text.h"
#include "internal/winrt_notifications.h"

#include "internal/zmq.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wincompat::notifications {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Notifications = winrt::Windows::UI::Notifications::ToastDismissalReason;

// With no toast kept and no undelivered event, the service ends after this long without a request.
constexpr auto kIdleLifetime = std::chrono::seconds(60);
// This is how long an event waits for its owner to reconnect before it is dropped.
constexpr auto kUndeliveredLifetime = std::chrono::seconds(5);
// This is the longest poll wait, so expiry, retries and the exit checks run at least this often.
constexpr auto kHousekeeping = std::chrono::milliseconds(250);

// A kept toast; the deadline, set only when the record has an expiration, is on the steady clock.
struct KeptToast {
    ToastRecord record;
    std::optional<SteadyClock::time_point> deadline;
};

struct Undelivered {
    Frames frames; // routing id first
    SteadyClock::time_point giveUp;
};

class Service {
public:
    // router_mandatory makes a send to an unknown routing id fail instead of being dropped
    // silently, and a zero send timeout keeps it from blocking; deliver relies on both to report
    // an absent owner.
    Service()
        : m_requests(m_context, zmq::socket_type::router), m_events(m_context, zmq::socket_type::router) {
        m_requests.set(zmq::sockopt::linger, 0);
        m_events.set(zmq::sockopt::linger, 0);
        m_events.set(zmq::sockopt::router_mandatory, 1);
        m_events.set(zmq::sockopt::sndtimeo, 0);
        m_requests.bind(requestAddress());
        m_events.bind(eventAddress());
    }

    // Requests are served before the end check, so the answer to "end" is sent before run returns;
    // only requests count as activity, so an event channel's hello does not keep the service
    // alive.
    int run() {
        m_lastActivity = SteadyClock::now();
        for (;;) {
            zmq::pollitem_t items[] = {{m_requests.handle(), 0, ZMQ_POLLIN, 0},
                                       {m_events.handle(), 0, ZMQ_POLLIN, 0}};
            zmq::poll(items, 2, waitTime());
            if (items[0].revents & ZMQ_POLLIN)
                serveRequest();
            if (m_ending)
                return 0;
            if (items[1].revents & ZMQ_POLLIN)
                serveEventChannel();
            expire();
            retryUndelivered();
            if (!std::filesystem::exists(runFolder()))
                return 0;
            if (m_toasts.empty() && m_undelivered.empty() &&
                SteadyClock::now() - m_lastActivity > kIdleLifetime)
                return 0;
        }
    }

private:
    // The wait is the earliest toast deadline rounded up to a whole millisecond, kept between 0
    // and the housekeeping period: a deadline 40.2 ms away gives 41 ms and a passed one gives 0,
    // so poll does not wake just before the deadline.
    std::chrono::milliseconds waitTime() const {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kHousekeeping);
        const auto now = SteadyClock::now();
        for (const auto& [id, toast] : m_toasts) {
            if (toast.deadline) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*toast.deadline - now);
                wait = std::clamp(left, std::chrono::milliseconds(0), wait);
            }
        }
        return wait;
    }

    static Frames receive(zmq::socket_t& socket) {
        std::vector<zmq::message_t> parts;
        (void)zmq::recv_multipart(socket, std::back_inserter(parts));
        Frames frames;
        for (const auto& part : parts)
            frames.push_back(part.to_string());
        return frames;
    }

    static void send(zmq::socket_t& socket, const Frames& frames) {
        std::vector<zmq::const_buffer> parts;
        for (const std::string& frame : frames)
            parts.push_back(zmq::buffer(frame));
        zmq::send_multipart(socket, parts);
    }

    void serveEventChannel() {
        Frames frames = receive(m_events);
        // frames[0] is the owner's routing id; the welcome is what ownerChannel waits for, and a
        // failed send is ignored because the owner may already be gone.
        if (frames.size() >= 2 && frames[1] == "hello") {
            try {
                send(m_events, {frames[0], "welcome"});
            } catch (const zmq::error_t&) {
            }
        }
    }

    // Frames before the first empty frame are the envelope; for ["id", "", "list"] the reply
    // starts with ["id", ""] and the request is ["list"]. A message with no empty frame gets no
    // reply.
    void serveRequest() {
        Frames frames = receive(m_requests);
        m_lastActivity = SteadyClock::now();
        // Envelope: routing id, empty delimiter, then the request.
        std::size_t body = 0;
        while (body < frames.size() && !frames[body].empty())
            ++body;
        if (body >= frames.size())
            return;
        Frames reply(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(body) + 1);
        Frames request(frames.begin() + static_cast<std::ptrdiff_t>(body) + 1, frames.end());
        Frames answer;
        // Any std::exception from handle, such as a bad number in stoull or a damaged record,
        // becomes an E_INVALIDARG error answer.
        try {
            answer = handle(request);
        } catch (const std::exception&) {
            answer = {"error", std::to_string(static_cast<std::uint32_t>(E_INVALIDARG)), "Bad request."};
        }
        reply.insert(reply.end(), answer.begin(), answer.end());
        send(m_requests, reply);
    }

    static Frames notFound() {
        // Error codes travel as the HRESULT's 32 bits in unsigned decimal, as the client reads
        // them.
        return {"error", std::to_string(static_cast<std::uint32_t>(kElementNotFound)), "Element not found."};
    }

    // Each verb needs its exact frame count; a verb with the wrong count falls through to the
    // unknown-request throw.
    Frames handle(const Frames& request) {
        if (request.empty())
            throw std::invalid_argument("empty request");
        const std::string& verb = request[0];
        if (verb == "show") {
            auto records = parseRecords(request, 1);
            if (records.size() != 1)
                throw std::invalid_argument("bad toast");
            return show(std::move(records[0]));
        }
        if (verb == "remove" && request.size() == 4) {
            const std::wstring tag = fromUtf8(request[1]), group = fromUtf8(request[2]),
                               application = fromUtf8(request[3]);
            std::size_t removed = std::erase_if(m_toasts, [&](const auto& entry) {
                const ToastRecord& record = entry.second.record;
                return record.tag == tag && record.group == group && record.applicationId == application;
            });
            return {"ok", std::to_string(removed)};
        }
        if (verb == "list") {
            Frames answer{"ok"};
            for (const auto& [id, toast] : m_toasts)
                appendRecord(answer, toast.record);
            return answer;
        }
        if ((verb == "dismiss" || verb == "fail") && request.size() == 3) {
            // The toast is erased before the owner is told, so a second dismiss or fail for the
            // same id gets not found.
            auto found = m_toasts.find(std::stoull(request[1]));
            if (found == m_toasts.end())
                return notFound();
            const ToastRecord record = found->second.record;
            m_toasts.erase(found);
            // A fail value is read unsigned and kept as its 32 bits, so "4294967295" arrives as
            // -1.
            if (verb == "dismiss")
                notify(record, "dismissed", std::stoll(request[2]));
            else
                notify(record, "failed", static_cast<std::int32_t>(std::stoul(request[2])));
            return {"ok"};
        }
        // take removes the toast and returns its record without sending its owner any event.
        if (verb == "take" && request.size() == 2) {
            auto found = m_toasts.find(std::stoull(request[1]));
            if (found == m_toasts.end())
                return notFound();
            Frames answer{"ok"};
            appendRecord(answer, found->second.record);
            m_toasts.erase(found);
            return answer;
        }
        if (verb == "end" && request.size() == 1) {
            // For tests that share a machine: the service ends after this answer, its toasts forgotten
            // without events.
            m_ending = true;
            return {"ok"};
        }
        throw std::invalid_argument("unknown request");
    }

    // A non-empty tag replaces every kept toast with the same tag, group and application id,
    // without events; toasts with an empty tag never replace. The service's own id overrides the
    // record's.
    Frames show(ToastRecord record) {
        if (!record.tag.empty()) {
            std::erase_if(m_toasts, [&](const auto& entry) {
                const ToastRecord& kept = entry.second.record;
                return kept.tag == record.tag && kept.group == record.group &&
                       kept.applicationId == record.applicationId;
            });
        }
        KeptToast toast;
        record.id = m_nextId++;
        // The expiration, in clock ticks, minus now gives the time left, which is divided by the
        // time scale: 60 s left at scale 10 gives a deadline 6 s away. An expiration already past
        // gives now, so the next expire() dismisses it.
        if (record.expiration) {
            const auto left =
                winrt::clock::duration(*record.expiration) - winrt::clock::now().time_since_epoch();
            const auto scaled = std::chrono::duration<double, std::nano>(left) / m_scale;
            toast.deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::max(
                                                      scaled, std::chrono::duration<double, std::nano>(0)));
        }
        toast.record = std::move(record);
        const std::uint64_t id = toast.record.id;
        m_toasts.emplace(id, std::move(toast));
        return {"ok", std::to_string(id)};
    }

    // Each toast is erased before its TimedOut dismissal is sent, and erase's returned iterator
    // keeps the loop valid.
    void expire() {
        const auto now = SteadyClock::now();
        for (auto entry = m_toasts.begin(); entry != m_toasts.end();) {
            if (entry->second.deadline && *entry->second.deadline <= now) {
                const ToastRecord record = entry->second.record;
                entry = m_toasts.erase(entry);
                notify(record, "dismissed", static_cast<std::int64_t>(Notifications::TimedOut));
            } else {
                ++entry;
            }
        }
    }

    // A record without an owner gets no event; an event that cannot be sent now is queued for
    // kUndeliveredLifetime.
    void notify(const ToastRecord& record, const char* kind, std::int64_t value) {
        if (record.owner.empty())
            return;
        Frames frames{record.owner, kind, std::to_string(record.ownerKey), std::to_string(value)};
        if (!deliver(frames))
            m_undelivered.push_back({std::move(frames), SteadyClock::now() + kUndeliveredLifetime});
    }

    // False while the owner is not connected (it may be reconnecting to a new service).
    bool deliver(const Frames& frames) {
        try {
            send(m_events, frames);
            return true;
        } catch (const zmq::error_t&) {
            return false;
        }
    }

    // Every queued event is tried on each loop pass and leaves the queue once sent, or once its
    // time is past after a last attempt.
    void retryUndelivered() {
        const auto now = SteadyClock::now();
        std::erase_if(m_undelivered,
                      [&](const Undelivered& entry) { return deliver(entry.frames) || entry.giveUp < now; });
    }

    zmq::context_t m_context{1};
    zmq::socket_t m_requests;
    zmq::socket_t m_events;
    // The map is ordered by id, so a list answer gives toasts in the order they were shown.
    std::map<std::uint64_t, KeptToast> m_toasts;
    std::deque<Undelivered> m_undelivered;
    std::uint64_t m_nextId = 1;
    double m_scale = timeScale();
    SteadyClock::time_point m_lastActivity;
    bool m_ending = false;
};

} // namespace

// Tries for the lock 100 times at 10 ms intervals, about a second, because a client's check holds
// it briefly; the descriptor is never closed, so the lock lasts as long as the process.
int runService() {
    std::error_code ignored;
    std::filesystem::create_directories(serviceFolder(), ignored);
    const std::string lock = (serviceFolder() / "service.lock").string();
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    // A client holds the lock for a moment while it looks for a running service.
    bool locked = false;
    for (int attempt = 0; attempt < 100 && !locked; ++attempt) {
        locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!locked)
        return 0; // another service runs
    // A std::exception while building or running the service is logged to stderr and ends with 1.
    try {
        Service service;
        std::fprintf(stderr, "notification service %d serving\n", static_cast<int>(getpid()));
        const int code = service.run();
        std::fprintf(stderr, "notification service %d ends\n", static_cast<int>(getpid()));
        return code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "notification service: %s\n", error.what());
        return 1;
    }
}

} // namespace wincompat::notifications
