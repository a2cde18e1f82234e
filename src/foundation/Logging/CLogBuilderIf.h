// The builders that choose, make and initialise the logger's back end.
#pragma once

#include "foundation/Logging/CLoggingIf.h"

#include "wincompat/windows.h"

#include <memory>

namespace Tembra {
class CRegKey;
}

namespace ETWLogging {

class CLogBuilderIf {
public:
    virtual ~CLogBuilderIf() = default;
    // Makes an initialised back end into out (which must be empty). key: where to read the logging mechanism,
    // or null for the machine's logging key.
    virtual bool Build(const wchar_t* group, HMODULE module, const wchar_t* host, int override,
                       std::unique_ptr<CLoggingIf>& out, Tembra::CRegKey* key) = 0;
};

class CLogBuilderIf_ex : public CLogBuilderIf {
public:
    virtual bool BuildEx(const wchar_t* application, const wchar_t* group, HMODULE module,
                         const wchar_t* host, int override, std::unique_ptr<CLoggingIf>& out,
                         Tembra::CRegKey* key) = 0;
};

} // namespace ETWLogging
