#include "foundation/Logging/CDefaultLogBuilder.h"

#include "foundation/Logging/CLoggingIf_ex.h"

namespace ETWLogging {
namespace {

constexpr int OVERRIDE_FILE_LOGGING = 1;
constexpr DWORD MECHANISM_FILE_LOGGING = 1;

// A group or host that is given must not be empty.
bool acceptableIdentity(const wchar_t* group, const wchar_t* host) {
    return (group == nullptr || *group != L'\0') && (host == nullptr || *host != L'\0');
}

} // namespace

CDefaultLogBuilder::CDefaultLogBuilder() : CDefaultLogBuilder(std::make_shared<CSystemLogBackEndSource>()) {}

CDefaultLogBuilder::CDefaultLogBuilder(std::shared_ptr<LogBackEndSourceIf> source)
    : m_source(std::move(source)) {}

bool CDefaultLogBuilder::Build(const wchar_t* group, HMODULE module, const wchar_t* host, int override,
                               std::unique_ptr<CLoggingIf>& out, Tembra::CRegKey* key) {
    return BuildEx(nullptr, group, module, host, override, out, key);
}

bool CDefaultLogBuilder::BuildEx(const wchar_t* application, const wchar_t* group, HMODULE module,
                                 const wchar_t* host, int override, std::unique_ptr<CLoggingIf>& out,
                                 Tembra::CRegKey* key) {
    if (override == OVERRIDE_FILE_LOGGING)
        return createFileLogging(application, group, module, host, out);
    std::optional<DWORD> mechanism = m_source->readLoggingMechanism(key);
    if (mechanism && *mechanism == MECHANISM_FILE_LOGGING)
        return createFileLogging(application, group, module, host, out);
    return createETWLogging(application, group, module, host, out);
}

bool CDefaultLogBuilder::createETWLogging(const wchar_t* application, const wchar_t* group, HMODULE module,
                                          const wchar_t* host, std::unique_ptr<CLoggingIf>& out) {
    if (out || !acceptableIdentity(group, host))
        return false;
    return initializeBackEnd(m_source->makeETWLogging(), application, group, module, host, out);
}

bool CDefaultLogBuilder::createFileLogging(const wchar_t* application, const wchar_t* group, HMODULE module,
                                           const wchar_t* host, std::unique_ptr<CLoggingIf>& out) {
    if (out || !acceptableIdentity(group, host))
        return false;
    return initializeBackEnd(m_source->makeFileLogging(), application, group, module, host, out);
}

bool CDefaultLogBuilder::initializeBackEnd(std::unique_ptr<CLoggingIf> backEnd, const wchar_t* application,
                                           const wchar_t* group, HMODULE module, const wchar_t* host,
                                           std::unique_ptr<CLoggingIf>& out) {
    if (!backEnd)
        return false;
    DWORD result = ERROR_FUNCTION_FAILED;
    if (auto* extended = dynamic_cast<CLoggingIf_ex*>(backEnd.get()))
        result = extended->InitializeEx(application, group, module, host, nullptr);
    if (result != ERROR_SUCCESS)
        result = backEnd->Initialize(group, module, host, nullptr);
    if (result != ERROR_SUCCESS)
        return false;
    out = std::move(backEnd);
    out->AddRef();
    return true;
}

} // namespace ETWLogging
