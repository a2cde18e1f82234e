// One switch the registration tool's command line knows: its name and what it does.
#pragma once

#include <string>

namespace Ostrel {

struct CommandLineSwitch {
    std::wstring name;
    std::wstring description;
};

} // namespace Ostrel
