#include "foundation/Logging/LogBuilder.h"

#include "foundation/Logging/CDefaultLogBuilder.h"

#include <mutex>

namespace ETWLogging {
namespace {

struct ProcessBuilder {
    std::mutex mutex;
    std::shared_ptr<CLogBuilderIf> builder;
};

ProcessBuilder& processBuilder() {
    static ProcessBuilder instance;
    return instance;
}

} // namespace

std::shared_ptr<CLogBuilderIf> getLogBuilder() {
    ProcessBuilder& process = processBuilder();
    std::lock_guard lock(process.mutex);
    if (!process.builder)
        process.builder = std::make_shared<CDefaultLogBuilder>();
    return process.builder;
}

void setLogBuilder(std::shared_ptr<CLogBuilderIf> builder) {
    ProcessBuilder& process = processBuilder();
    std::lock_guard lock(process.mutex);
    process.builder = std::move(builder);
}

} // namespace ETWLogging
