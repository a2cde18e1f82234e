// The road benchmark's driver: on a machine whose module host serves (with the module loaded and the
// product registered), times the two roads of a toast and their baselines, run after run, interleaved so
// that a drift of the machine's speed touches every figure alike, and prints the medians and their ratios.
//
//   road-driver <runs> <road-publish> <bus library, Windows path> <toastctl> <notifier> <trivial program>
//
// Per run:
//   one      spawn road-publish -> its message seen on the bus (the one-process baseline);
//   two      the same, twice in a row, the second spawned once the first one's message is seen;
//   alert    the alert request sent -> "tova.showToast.Success" seen;
//   click    "toastctl click" spawned -> the product's message seen, for a toast whose launch arguments
//            carry actions (the adaptor publishes it) and one without (the module answers);
//   start    the notifier started without arguments -> reaped, against the trivial program.
// One run first is not counted. Exit code 0, or 1 when a step fails (the reason on standard error).
#include "ombrel/host_bus.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kBaselineName[] = "RoadBenchmark.Baseline";
constexpr char kSuccessName[] = "tova.showToast.Success";
constexpr char kOpenedName[] = "DemoProduct.Toast.Opened";
constexpr char kActionName[] = "DemoProduct.action";
constexpr auto kDeadline = 30s;

std::u16string utf16(const std::string& text) {
    return std::u16string(text.begin(), text.end()); // the benchmark's texts are ASCII
}

std::string ascii(const char16_t* text) {
    std::string result;
    for (; text != nullptr && *text != u'\0'; ++text)
        result.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return result;
}

std::string jsonString(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '"' || c == '\\')
            result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

struct Seen {
    std::string name, data;
    Clock::time_point at;
};

// The driver's bus handle and what it has seen.
class Bus {
public:
    Bus() : m_table(*ombrel::hostBusFunctions()) {
        if (m_table.createHandle(&m_handle) != ombrel::kStatusSuccess)
            throw std::runtime_error("cannot connect to the bus");
        for (const char* name : {kBaselineName, kSuccessName, kOpenedName, kActionName})
            if (m_table.subscribe(m_handle, this, onMessage, utf16(name).c_str()) == 0)
                throw std::runtime_error(std::string("cannot subscribe to ") + name);
    }
    ~Bus() { m_table.releaseHandle(m_handle); }

    void forget() {
        std::lock_guard guard(m_lock);
        m_seen.clear();
    }

    // When the first message with that name (and data, when given) arrived; nothing after the deadline.
    std::optional<Clock::time_point> waitFor(const std::string& name, const std::string& data = {},
                                             std::chrono::milliseconds limit = kDeadline) {
        std::unique_lock guard(m_lock);
        std::optional<Clock::time_point> found;
        m_changed.wait_for(guard, limit, [&] {
            for (const auto& seen : m_seen)
                if (seen.name == name && (data.empty() || seen.data == data)) {
                    found = seen.at;
                    return true;
                }
            return false;
        });
        return found;
    }

    void request(const std::string& name, const std::string& data) {
        ombrel::MessageHeader header = ombrel::templateHeader();
        if (m_table.request(m_handle, ++m_requests, nullptr, onReply, &header, utf16(name).c_str(),
                            u"AlertManager", utf16(data).c_str(), 10000) != ombrel::kStatusSuccess)
            throw std::runtime_error("cannot send " + name);
    }

private:
    static ombrel::Status onMessage(void* context, const ombrel::MessageHeader*, const char16_t* name,
                                    const char16_t*, const char16_t* data) {
        auto now = Clock::now();
        auto& bus = *static_cast<Bus*>(context);
        {
            std::lock_guard guard(bus.m_lock);
            bus.m_seen.push_back({ascii(name), ascii(data), now});
        }
        bus.m_changed.notify_all();
        return ombrel::kStatusSuccess;
    }
    static ombrel::Status onReply(void*, std::uint64_t, const ombrel::MessageHeader*, const char16_t*,
                                  const char16_t*, const char16_t*, ombrel::Status) {
        return ombrel::kStatusSuccess;
    }

    const ombrel::HostBusFunctions& m_table;
    void* m_handle = nullptr;
    std::uint64_t m_requests = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Seen> m_seen;
};

pid_t spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program's standard output.
std::string output(const std::vector<std::string>& arguments) {
    auto file = std::filesystem::temp_directory_path() / ("road-driver-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = spawn(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    reap(pid);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return text;
}

// Whether a process runs the program at that path (this machine's notifier, not another machine's).
bool running(const std::filesystem::path& program) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != program)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        if (stat >> pid >> name >> state && state != "Z")
            return true;
    }
    return false;
}

void waitUntilGone(const std::filesystem::path& program) {
    auto deadline = Clock::now() + kDeadline;
    while (running(program)) {
        if (Clock::now() > deadline)
            throw std::runtime_error(program.string() + " does not end");
        std::this_thread::sleep_for(5ms);
    }
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Options {
    int runs = 0;
    std::string publish, busLibrary, toastctl, notifier, trivial;
};

class Road {
public:
    explicit Road(Options options) : m_options(std::move(options)) {}

    void ready() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::string data = "ready-" + std::to_string(attempt);
            pid_t pid = spawn({m_options.publish, m_options.busLibrary, kBaselineName, data});
            bool seen = m_bus.waitFor(kBaselineName, data, 1s).has_value();
            reap(pid);
            if (seen)
                return;
        }
        throw std::runtime_error("the driver's subscriptions never take effect");
    }

    void run(int number, bool counted) {
        std::string run = std::to_string(number);
        record(counted, "one", publishInRow({"one-" + run}));
        record(counted, "two", publishInRow({"two-a-" + run, "two-b-" + run}));
        record(counted, "trivial start", startAndReap({m_options.trivial}));
        record(counted, "notifier start", startAndReap({m_options.notifier}));
        for (bool actions : {true, false}) {
            std::string id = run + (actions ? "a" : "m");
            record(counted, "alert", alert(id, actions));
            record(counted, actions ? "click (adaptor's actions)" : "click (module answers)",
                   click(id, actions ? kOpenedName : kActionName));
            waitUntilGone(std::filesystem::canonical(m_options.notifier));
        }
    }

    void print() const {
        auto median = [&](const std::string& name) {
            auto values = m_figures.at(name);
            std::sort(values.begin(), values.end());
            size_t middle = values.size() / 2;
            return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
        };
        std::printf("road: medians of %d runs (ms)\n", m_options.runs);
        for (const char* name : {"one", "two", "alert", "click (adaptor's actions)", "click (module answers)",
                                 "trivial start", "notifier start"}) {
            auto values = m_figures.at(name);
            std::printf("  %-28s %8.2f   (min %.2f, max %.2f)\n", name, median(name),
                        *std::min_element(values.begin(), values.end()),
                        *std::max_element(values.begin(), values.end()));
        }
        if (m_lost != 0)
            std::printf("  (%d baseline messages were lost on the bus and measured again)\n", m_lost);
        std::printf("ratios\n");
        std::printf("  alert -> Success / one process              %5.2fx\n",
                    median("alert") / median("one"));
        std::printf("  click -> product message / two processes    %5.2fx (adaptor's actions)\n",
                    median("click (adaptor's actions)") / median("two"));
        std::printf("                                              %5.2fx (module answers)\n",
                    median("click (module answers)") / median("two"));
        std::printf("  notifier's bare start / trivial program     %5.2fx\n",
                    median("notifier start") / median("trivial start"));
    }

private:
    void record(bool counted, const std::string& name, double milliseconds) {
        if (counted)
            m_figures[name].push_back(milliseconds);
    }

    // Each process spawned once the one before it is seen on the bus; the time until the last is seen. A
    // message that never comes is counted as lost and the measure taken again.
    double publishInRow(const std::vector<std::string>& data) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_bus.forget();
            std::vector<pid_t> started;
            auto start = Clock::now();
            std::optional<Clock::time_point> seen;
            for (const auto& item : data) {
                started.push_back(spawn({m_options.publish, m_options.busLibrary, kBaselineName, item}));
                seen = m_bus.waitFor(kBaselineName, item, 5s);
                if (!seen)
                    break;
            }
            for (pid_t pid : started)
                if (reap(pid) != 0)
                    throw std::runtime_error("road-publish failed");
            if (seen)
                return millisecondsBetween(start, *seen);
            ++m_lost;
        }
        throw std::runtime_error("the baseline messages keep getting lost");
    }

    static double startAndReap(const std::vector<std::string>& arguments) {
        auto start = Clock::now();
        reap(spawn(arguments));
        return millisecondsBetween(start, Clock::now());
    }

    double alert(const std::string& id, bool actions) {
        std::string session = "road-session-" + id, tag = "road-tag-" + id;
        std::string launch =
            actions
                ? "{\"sessionid\":\"" + session +
                      "\",\"action\":\"open\",\"arguments\":\"clientid=road&clicksrc=toast\",\"actions\":[{"
                      "\"type\":\"publish\",\"arguments\":{\"messageName\":\"" +
                      kOpenedName + "\",\"userData\":\"opened\",\"publisher\":\"DemoProduct\"}}]}"
                : "{\"sessionid\":\"" + session +
                      "\",\"action\":\"details\",\"arguments\":\"clientid=road&clicksrc=toast&cohortid=1&"
                      "segmentid=2&messageid=road-message\"}";
        std::string launchXml;
        for (char c : launch)
            launchXml += c == '&'   ? std::string("&amp;")
                         : c == '"' ? std::string("&quot;")
                                    : std::string(1, c);
        std::string xml = "<toast launch=\"" + launchXml +
                          "\"><visual><binding template=\"ToastGeneric\"><text>Road " + id +
                          "</text><text>A toast of the road benchmark.</text></binding></visual></toast>";
        std::string request =
            "{\"viewer_type\":\"windows-action-center\",\"viewer_payload\":{\"xml\":\"" + jsonString(xml) +
            "\",\"target_product\":\"demo-product\",\"tag\":\"" + tag +
            "\",\"group\":\"DemoProduct\",\"suppressed\":false,\"id\":\"alert-" + id +
            "\",\"instanceId\":\"instance-" + id +
            "\",\"expiration_in_seconds\":-1},\"tracking\":{\"Pyx.Session.ID\":\"" + session +
            "\",\"Cohort.Id\":1,\"Pyx.Message.ID\":\"road-message\",\"Pyx.Message.Name\":\"Road\"}}";
        std::string alert = "{\"id\":\"alert-" + id + "\",\"instanceId\":\"instance-" + id +
                            "\",\"priority\":\"P2\",\"product\":\"demo-product\",\"source\":\"client\","
                            "\"forcePreferredViewer\":false,\"context\":{},\"content\":\"" +
                            jsonString(request) + "\"}";
        m_bus.forget();
        auto start = Clock::now();
        m_bus.request("AlertManager.Viewer.TOVA.Show.demo", alert);
        auto seen = m_bus.waitFor(kSuccessName);
        if (!seen)
            throw std::runtime_error("no " + std::string(kSuccessName) + " for toast " + id);
        m_tags[id] = tag;
        return millisecondsBetween(start, *seen);
    }

    double click(const std::string& id, const std::string& expected) {
        std::string toast = toastId(m_tags.at(id));
        m_bus.forget();
        auto start = Clock::now();
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = spawn({m_options.toastctl, "click", toast}, &quiet);
        posix_spawn_file_actions_destroy(&quiet);
        auto seen = m_bus.waitFor(expected);
        if (reap(pid) != 0)
            throw std::runtime_error("toastctl click " + toast + " failed");
        if (!seen)
            throw std::runtime_error("no " + expected + " after the click on toast " + id);
        return millisecondsBetween(start, *seen);
    }

    std::string toastId(const std::string& tag) {
        auto deadline = Clock::now() + kDeadline;
        while (Clock::now() < deadline) {
            std::string list = output({m_options.toastctl, "list"});
            for (size_t at = 0; at < list.size();) {
                size_t end = list.find('\n', at);
                std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
                if (line.find("tag=" + tag + "\t") != std::string::npos ||
                    (line.size() >= tag.size() + 4 && line.ends_with("tag=" + tag)))
                    return line.substr(0, line.find('\t'));
                at = end == std::string::npos ? list.size() : end + 1;
            }
            std::this_thread::sleep_for(5ms);
        }
        throw std::runtime_error("the toast " + tag + " never shows");
    }

    Options m_options;
    Bus m_bus;
    std::map<std::string, std::string> m_tags;
    std::map<std::string, std::vector<double>> m_figures;
    int m_lost = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 7 || std::atoi(argv[1]) < 1) {
        std::fputs(
            "usage: road-driver <runs> <road-publish> <bus library, Windows path> <toastctl> <notifier> "
            "<trivial program>\n",
            stderr);
        return 1;
    }
    Options options{std::atoi(argv[1]), argv[2], argv[3], argv[4], argv[5], argv[6]};
    try {
        Road road(options);
        road.ready();
        road.run(0, false);
        for (int number = 1; number <= options.runs; ++number)
            road.run(number, true);
        road.print();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "road-driver: %s\n", error.what());
        return 1;
    }
    return 0;
}
