// The etwctl command: enable and disable providers in trace sessions, print trace files.
#include "internal/etw_state.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/testing_etw.h"

#include <charconv>
#include <cstdio>
#include <ostream>

namespace wincompat::testing {
namespace {

constexpr const char* kUsage = "usage: etwctl enable <session> <provider GUID> <level 0-255> [<flags>]\n"
                               "       etwctl disable <session> <provider GUID>\n"
                               "       etwctl dump [--fields] <session or trace file>\n"
                               "       etwctl path <session>\n";

bool parseNumber(const std::string& text, unsigned long long limit, unsigned long long& value) {
    int base = 10;
    std::string_view digits(text);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size() && value <= limit;
}

std::string hex32(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

int usage(std::ostream& err) {
    err << kUsage;
    return 2;
}

int report(const TraceControlResult& result, const std::string& done, std::ostream& out, std::ostream& err) {
    if (result.error != 0) {
        err << "etwctl: failed with error " << result.error << '\n';
        return 1;
    }
    out << done << "; " << result.reached << " registration(s) reached\n";
    return 0;
}

int enable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    GUID provider{};
    unsigned long long level = 0, flags = 0;
    if (args.size() < 4 || args.size() > 5 || !etw::parseGuid(args[2], provider) ||
        !parseNumber(args[3], 0xFF, level) ||
        (args.size() == 5 && !parseNumber(args[4], 0xFFFFFFFFull, flags)))
        return usage(err);
    const auto result = enableTraceProvider(fromUtf8(args[1]), provider, static_cast<UCHAR>(level),
                                            static_cast<ULONG>(flags));
    return report(result,
                  "enabled " + etw::guidText(provider) + " in " + args[1] + " (level " +
                      std::to_string(level) + ", flags " + hex32(static_cast<ULONG>(flags)) + ")",
                  out, err);
}

int disable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    GUID provider{};
    if (args.size() != 3 || !etw::parseGuid(args[2], provider))
        return usage(err);
    const auto result = disableTraceProvider(fromUtf8(args[1]), provider);
    if (result.error == ERROR_NOT_FOUND) {
        err << "etwctl: " << etw::guidText(provider) << " is not enabled in " << args[1] << '\n';
        return 1;
    }
    return report(result, "disabled " + etw::guidText(provider) + " in " + args[1], out, err);
}

int dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const bool fields = args.size() >= 2 && args[1] == "--fields";
    if (args.size() != (fields ? 3u : 2u))
        return usage(err);
    const std::string& name = args.back();
    std::filesystem::path file = name;
    if (!std::filesystem::is_regular_file(file))
        file = traceFilePath(fromUtf8(name));
    if (file.empty()) {
        err << "etwctl: no session or trace file " << name << '\n';
        return 1;
    }
    std::vector<TraceFileEvent> events;
    const bool whole = readTraceFile(file, events);
    for (const TraceFileEvent& event : events)
        out << describeTraceEvent(event, fields) << '\n';
    if (!whole) {
        err << "etwctl: cannot read " << file.string() << (events.empty() ? "" : " to its end") << '\n';
        return 1;
    }
    return 0;
}

int path(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2)
        return usage(err);
    const std::filesystem::path file = traceFilePath(fromUtf8(args[1]));
    if (file.empty())
        return usage(err);
    out << file.string() << '\n';
    return 0;
}

} // namespace

int runEtwCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty())
        return usage(err);
    if (args[0] == "enable")
        return enable(args, out, err);
    if (args[0] == "disable")
        return disable(args, out, err);
    if (args[0] == "dump")
        return dump(args, out, err);
    if (args[0] == "path")
        return path(args, out, err);
    return usage(err);
}

} // namespace wincompat::testing
