#include "foundation/Thread/AsyncJob.h"

#include "foundation/Logging/CLogger.h"

#include <exception>

namespace Tembra {
namespace {

constexpr const wchar_t* kSource = L"Thread\\AsyncJob";
constexpr const wchar_t* kFunction = L"Tembra::AsyncJob::_execute";

} // namespace

AsyncJob::~AsyncJob() {
    join();
}

void AsyncJob::join() {
    if (thread.joinable())
        thread.join();
}

void AsyncJob::_execute(std::function<void()> job) {
    try {
        started.set_value(true);
        job();
    } catch (const std::exception& error) {
        CLogger::Log(LOG_TYPE_ERROR, kSource, kFunction, __LINE__,
                     L"STL exception caught while invoking asynchronous job: %hs.", error.what());
    } catch (...) {
        CLogger::Log(LOG_TYPE_ERROR, kSource, kFunction, __LINE__,
                     L"Unknown exception caught while invoking asynchronous job.");
    }
}

} // namespace Tembra
