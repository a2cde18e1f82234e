// One run of the registration tool: reads the command line, loads the registration file, registers or
// unregisters one app code, saves the file, and uninstalls the module when no code is left.
#pragma once

#include "registration/CommandLineSwitch.h"
#include "registration/FileIO.h"
#include "registration/JSONFileParser.h"
#include "registration/ReferenceManager.h"
#include "registration/ReferenceProvider.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel {

// Called with the registration file's path; true when the module was uninstalled.
using UninstallCallback = std::function<bool(const std::wstring& registrationFile)>;

// The tool's switches, in help order: "?", "register", "unregister".
std::vector<CommandLineSwitch> registrationSwitches();

class CollectiveRegistrar {
public:
    // Empty collaborators are made: a FileIO, an empty JSONFileParser, a JSONReferenceProvider over those
    // and the path, and a ReferenceManager over that provider.
    CollectiveRegistrar(std::wstring path, UninstallCallback uninstall, std::shared_ptr<IFileIO> fileIO,
                        std::shared_ptr<JSONFileParser> document, std::shared_ptr<ReferenceProvider> provider,
                        std::shared_ptr<ReferenceManager> manager);
    CollectiveRegistrar(const CollectiveRegistrar&) = delete;
    CollectiveRegistrar& operator=(const CollectiveRegistrar&) = delete;
    ~CollectiveRegistrar();

    // Runs the one switch of the command line (the program name first); true only when its work succeeded.
    bool execute(int count, const wchar_t* const* arguments);

private:
    bool registerCode(const std::wstring& code, bool loaded);
    bool unregisterCode(const std::wstring& code, bool loaded);

    std::wstring m_path;
    UninstallCallback m_uninstall;
    std::shared_ptr<IFileIO> m_fileIO;
    std::shared_ptr<JSONFileParser> m_document;
    std::shared_ptr<ReferenceProvider> m_provider;
    std::shared_ptr<ReferenceManager> m_manager;
};

} // namespace Ostrel
