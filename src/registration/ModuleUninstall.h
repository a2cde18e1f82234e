// Removing the module when no product depends on it any more: the suite's installer runs with "/uninstall"
// and the module's INF file, and once it has succeeded the tool, the registration file (with its lock file)
// and the module's folder are marked for deletion at the next restart.
#pragma once

#include "wincompat/windows.h"

#include <memory>
#include <string>

namespace Ostrel {

// The platform steps of the uninstall, so that the step can be followed against a substitute.
class UninstallPlatform {
public:
    virtual ~UninstallPlatform() = default;
    // readRegistryString: HKEY_LOCAL_MACHINE, read access, the program's own registry view.
    virtual bool readRegistryString(const std::wstring& keyPath, const std::wstring& valueName,
                                    std::wstring& value) = 0;
    // runProcessAndWait.
    virtual bool runProcessAndWait(const std::wstring& commandLine, DWORD& exitCode) = 0;
    // isX64Platform.
    virtual bool isX64Platform() = 0;
    // The program's own file (GetModuleFileNameW into 260 characters).
    virtual std::wstring programPath() = 0;
    // MoveFileExW(path, no new name, MOVEFILE_DELAY_UNTIL_REBOOT).
    virtual bool markForDeletionAtRestart(const std::wstring& path) = 0;
};

// The steps as the platform provides them.
class SystemUninstallPlatform : public UninstallPlatform {
public:
    bool readRegistryString(const std::wstring& keyPath, const std::wstring& valueName,
                            std::wstring& value) override;
    bool runProcessAndWait(const std::wstring& commandLine, DWORD& exitCode) override;
    bool isX64Platform() override;
    std::wstring programPath() override;
    bool markForDeletionAtRestart(const std::wstring& path) override;
};

// The installer's command line: "<installer folder>\Dorvell.exe" /uninstall "<module folder>\<INF name>",
// with "tovamodule64.inf" on 64-bit Windows and "tovamodule32.inf" otherwise.
std::wstring uninstallCommandLine(const std::wstring& installerFolder, const std::wstring& moduleFolder,
                                  bool x64);

// True when the installer was started, ran to its end and ended with exit code 0. An installer that ends
// with another code has failed: nothing is marked for deletion then.
bool uninstallModule(const std::wstring& registrationFile, UninstallPlatform& platform);

} // namespace Ostrel

// The uninstall callback of the registration tool, on the platform's own steps.
bool uninstallModule(const std::wstring& registrationFile);

// Starts the command line (its first, quoted item is the program) without a window, waits for it to end
// and fetches its exit code. True when the exit code could be fetched.
bool runProcessAndWait(const std::wstring& commandLine, DWORD& exitCode);

// True on 64-bit Windows (the OS information's platform value 1); false on 32-bit Windows and when the OS
// information cannot be had.
bool isX64Platform();
