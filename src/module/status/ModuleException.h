// The one exception type of the system: thrown when a needed collaborator cannot be built (a library
// that cannot be loaded, a bus that cannot be reached, a handle or table that the host did not give).
#pragma once

#include <stdexcept>
#include <string>

namespace Ostrel {

class ModuleException : public std::runtime_error {
public:
    explicit ModuleException(const std::string& text) : std::runtime_error(text) {}
    explicit ModuleException(const char* text) : std::runtime_error(text) {}
};

} // namespace Ostrel
