// The builder of the process-wide logger: chooses the ETW or the file back end and initialises it.
#pragma once

#include "foundation/Logging/CLogBuilderIf.h"
#include "foundation/Logging/LogBackEndSource.h"

#include <memory>

namespace ETWLogging {

class CDefaultLogBuilder : public CLogBuilderIf_ex {
public:
    // The system's back ends and registry.
    CDefaultLogBuilder();
    explicit CDefaultLogBuilder(std::shared_ptr<LogBackEndSourceIf> source);

    // BuildEx without an application name.
    bool Build(const wchar_t* group, HMODULE module, const wchar_t* host, int override,
               std::unique_ptr<CLoggingIf>& out, Tembra::CRegKey* key) override;
    // Override 1 or "Logging Mechanism" 1: the file back end; otherwise the ETW back end.
    bool BuildEx(const wchar_t* application, const wchar_t* group, HMODULE module, const wchar_t* host,
                 int override, std::unique_ptr<CLoggingIf>& out, Tembra::CRegKey* key) override;

    bool createETWLogging(const wchar_t* application, const wchar_t* group, HMODULE module,
                          const wchar_t* host, std::unique_ptr<CLoggingIf>& out);
    bool createFileLogging(const wchar_t* application, const wchar_t* group, HMODULE module,
                           const wchar_t* host, std::unique_ptr<CLoggingIf>& out);

private:
    bool initializeBackEnd(std::unique_ptr<CLoggingIf> backEnd, const wchar_t* application,
                           const wchar_t* group, HMODULE module, const wchar_t* host,
                           std::unique_ptr<CLoggingIf>& out);

    std::shared_ptr<LogBackEndSourceIf> m_source;
};

} // namespace ETWLogging
