// tova-machine-setup: makes an emulated machine ready for the system: installs the built deliverables and
// stand-ins under their Windows names and writes their registry values (docs/machine-setup.md).
//
//   tova-machine-setup [--root <folder>] [--manifest <file>] [--windows 64|32] [--app-id <AppUserModelId>]...
//
// The machine is --root, else WINCOMPAT_ROOT (else wincompat's default). --windows makes it 64-bit or 32-bit
// Windows before anything is installed (without it the machine keeps its description). A component that
// was not built fails the set-up before the machine is touched. Each --app-id registers a product's
// application identity for the current user with the toast activator, as its installer would. Exit codes:
// 0 done, 1 failed (a component that was not built among the reasons, named on stderr), 2 usage.
#include "machine_setup/machine_setup.h"

#include "internal/text.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: tova-machine-setup [--root <folder>] [--manifest <file>] [--windows 64|32] "
                         "[--app-id <AppUserModelId>]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path manifest = tova::machine::defaultManifestPath();
    std::vector<std::wstring> applicationIds;
    std::optional<tova::machine::WindowsWidth> width;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--root" || argument == "--manifest" || argument == "--app-id" ||
             argument == "--windows") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--windows") {
                if (value != "64" && value != "32")
                    return usage();
                width =
                    value == "64" ? tova::machine::WindowsWidth::Bits64 : tova::machine::WindowsWidth::Bits32;
                continue;
            }
            if (argument == "--app-id") {
                applicationIds.push_back(wincompat::fromUtf8(value));
                continue;
            }
            if (argument == "--manifest") {
                manifest = value;
                continue;
            }
            std::error_code error;
            const auto root = std::filesystem::absolute(value, error);
            if (error)
                return usage();
            // Before the first call into the machine: it reads the root once.
            setenv("WINCOMPAT_ROOT", root.c_str(), 1);
        } else {
            return usage();
        }
    }
    try {
        // Every component is checked before the machine is touched: a set-up that fails leaves it as it was
        // (no root made, no description rewritten).
        const tova::machine::Manifest components = tova::machine::readManifest(manifest);
        tova::machine::checkComponents(components);
        if (width) {
            tova::machine::setWindowsWidth(*width);
            std::printf("made %s-bit Windows\n", *width == tova::machine::WindowsWidth::Bits64 ? "64" : "32");
        }
        const auto report = tova::machine::setUpMachine(components);
        for (const auto& file : report.files)
            std::printf("installed %s\n", wincompat::toUtf8(file).c_str());
        for (const auto& value : report.registryValues)
            std::printf("wrote %s\n", wincompat::toUtf8(value).c_str());
        for (const auto& commandLine : report.registrations)
            std::printf("ran %s\n", wincompat::toUtf8(commandLine).c_str());
        for (const auto& applicationId : applicationIds) {
            tova::machine::registerApplicationId(applicationId);
            std::printf("registered application id %s\n", wincompat::toUtf8(applicationId).c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tova-machine-setup: %s\n", error.what());
        return 1;
    }
    return 0;
}
