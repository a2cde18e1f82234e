// What the default builder needs from outside: the two back ends and the machine's choice between them.
#pragma once

#include "foundation/Logging/CLoggingIf.h"

#include "wincompat/windows.h"

#include <memory>
#include <optional>

namespace Tembra {
class CRegKey;
}

namespace ETWLogging {

class LogBackEndSourceIf {
public:
    virtual ~LogBackEndSourceIf() = default;
    // A new, uninitialised back end, or null when it cannot be made.
    virtual std::unique_ptr<CLoggingIf> makeETWLogging() = 0;
    virtual std::unique_ptr<CLoggingIf> makeFileLogging() = 0;
    // The DWORD "Logging Mechanism" from key, or (key null) from the machine's logging key. No value: the key
    // cannot be opened. A value that cannot be read counts as 0.
    virtual std::optional<DWORD> readLoggingMechanism(Tembra::CRegKey* key) = 0;
};

// The system's back ends and registry.
class CSystemLogBackEndSource : public LogBackEndSourceIf {
public:
    std::unique_ptr<CLoggingIf> makeETWLogging() override;
    std::unique_ptr<CLoggingIf> makeFileLogging() override;
    std::optional<DWORD> readLoggingMechanism(Tembra::CRegKey* key) override;
};

// The three steps of CSystemLogBackEndSource, one per file.
std::unique_ptr<CLoggingIf> newETWLogging();
std::unique_ptr<CLoggingIf> newFileLogging();
std::optional<DWORD> readMachineLoggingMechanism(Tembra::CRegKey* key);

} // namespace ETWLogging
