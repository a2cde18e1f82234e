#include "foundation/Logging/CTembraLogHandler.h"

#include "foundation/Logging/CLogger.h"
#include "foundation/Logging/LogLevels.h"
#include "foundation/Logging/LogManager.h"

namespace ETWLogging {

CTembraLogHandler::~CTembraLogHandler() {
    if (LogManager* manager = LogManager::existingInstance())
        manager->forgetHandler(this);
    Tembra::CLogger::UnregisterHandler(this);
}

void CTembraLogHandler::Log(int type, const wchar_t* file, const wchar_t* function, int line,
                            const wchar_t* text) {
    LogManager* manager = LogManager::existingInstance();
    if (manager == nullptr)
        return;
    unsigned level = LOG_LEVEL_WARNING;
    if (type == Tembra::LOG_TYPE_TRACE || type == Tembra::LOG_TYPE_INFORMATION)
        level = LOG_LEVEL_NORMAL;
    else if (type == Tembra::LOG_TYPE_ERROR)
        level = LOG_LEVEL_ERROR;
    manager->logText(file, function, line, level, text);
}

CTembraLogHandler& CTembraLogHandler::instance() {
    static CTembraLogHandler handler;
    return handler;
}

} // namespace ETWLogging
