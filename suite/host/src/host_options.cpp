#include "solune/host_options.h"

#include "internal/root.h"
#include "internal/text.h"

#include <stdexcept>

namespace solune {
namespace {

std::string narrow(const std::wstring& text) {
    return wincompat::toUtf8(text);
}

bool isHostPath(const std::wstring& path) {
    return !path.empty() && path.front() == L'/';
}

} // namespace

HostOptions parseHostOptions(const std::vector<std::wstring>& arguments) {
    HostOptions options;
    bool moduleGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& option = arguments[i];
        if (option != L"--module" && option != L"--trace")
            throw std::invalid_argument("unknown argument \"" + narrow(option) + "\"");
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            throw std::invalid_argument(narrow(option) + " needs a path");
        const std::wstring& value = arguments[++i];
        if (option == L"--module") {
            if (moduleGiven)
                throw std::invalid_argument("--module given twice");
            moduleGiven = true;
            options.module =
                isHostPath(value) ? wincompat::toWindowsPath(std::filesystem::path(narrow(value))) : value;
        } else {
            if (options.trace)
                throw std::invalid_argument("--trace given twice");
            if (isHostPath(value)) {
                options.trace = std::filesystem::path(narrow(value));
            } else {
                auto mapped = wincompat::toHostPath(value);
                if (!mapped)
                    throw std::invalid_argument("cannot map the trace path \"" + narrow(value) + "\"");
                options.trace = *mapped;
            }
        }
    }
    return options;
}

std::wstring moduleNameOf(const std::wstring& libraryPath) {
    std::size_t slash = libraryPath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? libraryPath : libraryPath.substr(slash + 1);
    std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot != 0)
        name.erase(dot);
    return name;
}

} // namespace solune
