// The process-wide builder that the logger uses when it is created.
#pragma once

#include "foundation/Logging/CLogBuilderIf.h"

#include <memory>

namespace ETWLogging {

// The process-wide builder; a CDefaultLogBuilder is made on first use when none was installed.
std::shared_ptr<CLogBuilderIf> getLogBuilder();

// Installs the builder that the logger will use (tests install theirs before the logger is created).
void setLogBuilder(std::shared_ptr<CLogBuilderIf> builder);

} // namespace ETWLogging
