// Reads "-name", "/name", "-name=value" and "/name=value" arguments against a list of known switches.
// Names compare exactly, letter case counting; arguments that begin with neither "-" nor "/" are skipped.
#pragma once

#include "registration/CommandLineSwitch.h"

#include <string>
#include <utility>
#include <vector>

namespace Ostrel {

class CommandLineParser {
public:
    // The switch definitions, copied in their order.
    explicit CommandLineParser(std::vector<CommandLineSwitch> switches);

    // Copies the arguments and parses them; false at the first unknown switch.
    bool parse(int count, const wchar_t* const* arguments);
    // True when a switch of that name was parsed.
    bool hasSwitch(const std::wstring& name) const;
    // The parsed value of the switch, or an empty text when it was not given.
    std::wstring getSwitchValue(const std::wstring& name) const;
    // One line per definition in order: name, " - ", description, line break.
    std::wstring getHelpText() const;

private:
    bool parseSwitches(const std::vector<std::wstring>& arguments);
    bool isDefined(const std::wstring& name) const;

    std::vector<CommandLineSwitch> m_switches;
    std::vector<std::pair<std::wstring, std::wstring>> m_parsed; // definition name, value
};

} // namespace Ostrel
