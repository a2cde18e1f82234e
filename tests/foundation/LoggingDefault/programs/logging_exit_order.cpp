// Logs before and during the end of the process: log calls made after the logger is gone find no logger.
// Prints what it saw on standard output, one fact per line.
#include "logging/LogCapture.h"

#include "foundation/Logging/CLogger.h"
#include "foundation/Logging/Log.h"

#include <cstdio>

namespace {

std::shared_ptr<tova::test::RecordingLogState> state;

// Made before the logger, so destroyed after it.
struct LateLogger {
    ~LateLogger() {
        DWORD logged = ETWLogging::log(4, L"late.cpp", L"late", 1, L"after the logger");
        bool enabled = ETWLogging::isLevelEnabled(4);
        DWORD core = Tembra::CLogger::Log(2, L"late.cpp", L"late", 2, L"core library after the logger");
        std::printf("after: log=%u enabled=%d core=%u lines=%zu destroyed=%d\n",
                    static_cast<unsigned>(logged), enabled ? 1 : 0, static_cast<unsigned>(core),
                    state->records().size(), static_cast<int>(state->destroyed));
        std::fflush(stdout);
    }
};

} // namespace

int wmain(int, wchar_t**) {
    state = std::make_shared<tova::test::RecordingLogState>();
    static LateLogger late;
    ETWLogging::setLogBuilder(std::make_shared<tova::test::RecordingLogBuilder>(state));
    TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"during");
    Tembra::CLogger::Log(2, L"main.cpp", L"wmain", 3, L"core library during");
    std::printf("during: lines=%zu\n", state->records().size());
    std::fflush(stdout);
    return 0;
}
