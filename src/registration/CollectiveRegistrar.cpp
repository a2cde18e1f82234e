#include "registration/CollectiveRegistrar.h"

#include "foundation/Logging/Log.h"
#include "registration/CommandLineParser.h"
#include "registration/JSONReferenceProvider.h"
#include "registration/RegistrationFiles.h"
#include "registration/RestartDeletions.h"

namespace Ostrel {

namespace {

// Every line of a run names the run's entry, whichever step writes it.
constexpr wchar_t kLogSource[] = L"CollectiveRegistrar";
constexpr wchar_t kLogFunction[] = L"Ostrel::CollectiveRegistrar::execute";

constexpr wchar_t kHelpSwitch[] = L"?";
constexpr wchar_t kRegisterSwitch[] = L"register";
constexpr wchar_t kUnregisterSwitch[] = L"unregister";

// True when an earlier uninstall left the registration file or its folder to be deleted at the next
// restart: a registration saved now would go with them.
bool removedAtRestart(const std::wstring& path) {
    if (isMarkedForRestartRemoval(path))
        return true;
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator != std::wstring::npos && separator > 0 &&
           isMarkedForRestartRemoval(path.substr(0, separator));
}

} // namespace

std::vector<CommandLineSwitch> registrationSwitches() {
    return {
        {kHelpSwitch, L"Displays help."},
        {kRegisterSwitch, L"Registers the provided app code as a dependency on this collective component."},
        {kUnregisterSwitch, L"Unregisters provided app code as a dependency on this collective component."},
    };
}

CollectiveRegistrar::CollectiveRegistrar(std::wstring path, UninstallCallback uninstall,
                                         std::shared_ptr<IFileIO> fileIO,
                                         std::shared_ptr<JSONFileParser> document,
                                         std::shared_ptr<ReferenceProvider> provider,
                                         std::shared_ptr<ReferenceManager> manager)
    : m_path(std::move(path)), m_uninstall(std::move(uninstall)), m_fileIO(std::move(fileIO)),
      m_document(std::move(document)), m_provider(std::move(provider)), m_manager(std::move(manager)) {
    if (!m_fileIO)
        m_fileIO = std::make_shared<FileIO>();
    if (!m_document)
        m_document = std::make_shared<JSONFileParser>();
    if (!m_provider)
        m_provider = std::make_shared<JSONReferenceProvider>(m_document, m_fileIO, m_path);
    if (!m_manager)
        m_manager = std::make_shared<ReferenceManager>(m_provider);
}

CollectiveRegistrar::~CollectiveRegistrar() = default;

bool CollectiveRegistrar::execute(int count, const wchar_t* const* arguments) {
    if (count != 2)
        return false;
    CommandLineParser parser(registrationSwitches());
    if (!parser.parse(count, arguments)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, kLogSource, kLogFunction,
                    L"Found an unrecognized command line switch - exiting.");
        return false;
    }
    if (parser.hasSwitch(kHelpSwitch))
        return false;

    // One run at a time reads and writes the file, so that no run saves over another's change. Without
    // the module's folder there is no file to guard.
    const std::wstring lockPath = registrationLockPath(m_path);
    const std::shared_ptr<void> lock = m_fileIO->lockExclusive(lockPath);
    if (!lock) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_PATH_NOT_FOUND) {
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                        L"Could not lock %ls (error %lu) - exiting.", lockPath.c_str(), error);
            return false;
        }
    }

    bool loaded = true;
    if (!m_provider->initialize()) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Could not setup the referenceProvider.");
        loaded = false;
    }
    if (!m_manager->loadReferences()) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Could not loadReferences in the referenceManager.");
        loaded = false;
    }

    if (parser.hasSwitch(kRegisterSwitch))
        return registerCode(parser.getSwitchValue(kRegisterSwitch), loaded);
    if (parser.hasSwitch(kUnregisterSwitch))
        return unregisterCode(parser.getSwitchValue(kUnregisterSwitch), loaded);
    return false;
}

bool CollectiveRegistrar::registerCode(const std::wstring& code, bool loaded) {
    if (removedAtRestart(m_path)) {
        // The module has been uninstalled; its folder goes at the next restart, and the registration with
        // it. The product's installer has to install the module again.
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"The module was uninstalled and %ls is to be deleted at the next restart - not "
                    L"registering.",
                    m_path.c_str());
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Registration of %ls failed (file: %ls)", code.c_str(), m_path.c_str());
        return false;
    }
    if (!loaded) {
        // The codes of the file are not known: saving the one new code would drop every other product's.
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Registration file %ls exists but could not be read - leaving it unchanged.",
                    m_path.c_str());
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Registration of %ls failed (file: %ls)", code.c_str(), m_path.c_str());
        return false;
    }
    if (code.empty() || !m_manager->addReference(code) || !m_manager->saveReferences()) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Registration of %ls failed (file: %ls)", code.c_str(), m_path.c_str());
        return false;
    }
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, kLogSource, kLogFunction, L"Saved registration of %ls to %ls",
                code.c_str(), m_path.c_str());
    return true;
}

bool CollectiveRegistrar::unregisterCode(const std::wstring& code, bool loaded) {
    if (!loaded) {
        // Other products may still be registered in the file: the module stays.
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Registration file %ls exists but could not be read - not uninstalling.",
                    m_path.c_str());
        return false;
    }
    if (!m_fileIO->exists(m_path)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Could not find %ls or could not initialize referenceManager - uninstalling",
                    m_path.c_str());
        const bool uninstalled = m_uninstall && m_uninstall(m_path);
        if (!uninstalled)
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction, L"Uninstall of %ls failed",
                        m_path.c_str());
        return uninstalled;
    }
    if (code.empty() || !m_manager->removeReference(code))
        return false;
    if (!m_manager->saveReferences()) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                    L"Could not save unregister of code %ls", code.c_str());
        return false;
    }
    if (m_manager->getReferenceCount() != 0)
        return true;
    if (m_uninstall && m_uninstall(m_path))
        return true;
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kLogSource, kLogFunction,
                L"Uninstall of %ls failed after last reference removed", m_path.c_str());
    return false;
}

} // namespace Ostrel
