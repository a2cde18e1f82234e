#include "registration/CommandLineParser.h"

#include <algorithm>

namespace Ostrel {

CommandLineParser::CommandLineParser(std::vector<CommandLineSwitch> switches)
    : m_switches(std::move(switches)) {}

bool CommandLineParser::parse(int count, const wchar_t* const* arguments) {
    std::vector<std::wstring> copies;
    for (int i = 0; i < count; ++i)
        copies.emplace_back(arguments[i] != nullptr ? arguments[i] : L"");
    return parseSwitches(copies);
}

bool CommandLineParser::parseSwitches(const std::vector<std::wstring>& arguments) {
    for (const std::wstring& argument : arguments) {
        if (argument.empty() || (argument.front() != L'-' && argument.front() != L'/'))
            continue;
        const std::size_t equals = argument.find(L'=');
        std::wstring name;
        std::wstring value;
        if (equals == std::wstring::npos) {
            name = argument.substr(1);
        } else {
            name = argument.substr(1, equals - 1);
            value = argument.substr(equals + 1);
        }
        if (!isDefined(name))
            return false;
        m_parsed.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

bool CommandLineParser::isDefined(const std::wstring& name) const {
    return std::any_of(m_switches.begin(), m_switches.end(),
                       [&](const CommandLineSwitch& definition) { return definition.name == name; });
}

bool CommandLineParser::hasSwitch(const std::wstring& name) const {
    return std::any_of(m_parsed.begin(), m_parsed.end(),
                       [&](const auto& parsed) { return parsed.first == name; });
}

std::wstring CommandLineParser::getSwitchValue(const std::wstring& name) const {
    for (const auto& parsed : m_parsed)
        if (parsed.first == name)
            return parsed.second;
    return {};
}

std::wstring CommandLineParser::getHelpText() const {
    std::wstring text;
    for (const CommandLineSwitch& definition : m_switches)
        text += definition.name + L" - " + definition.description + L"\n";
    return text;
}

} // namespace Ostrel
