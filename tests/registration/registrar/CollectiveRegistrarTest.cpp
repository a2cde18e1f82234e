// One run of the registration tool's registrar on the test machine's file system, with a substitute
// uninstall step: exit results, the registration file, log lines, and the faults built soundly.
#include "logging/LogCapture.h"
#include "registration/RegistrationFiles.h"

#include "registration/CollectiveRegistrar.h"
#include "registration/FileIO.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tova::test::Bytes;
using tova::test::readBytes;
using tova::test::registryText;
using tova::test::utf16le;
using tova::test::writeBytes;
using Lines = std::vector<tova::test::LogRecord>;

const std::wstring kFolder = L"C:\\Program Files\\Common Files\\Varnex\\TovaModule";
const std::wstring kPath = kFolder + L"\\appregistry.dat";
constexpr unsigned kNormal = ETWLogging::LOG_LEVEL_NORMAL;
constexpr unsigned kError = ETWLogging::LOG_LEVEL_ERROR;

class Registrar : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        std::filesystem::remove_all(tova::test::hostPathOf(kFolder));
        std::filesystem::create_directories(tova::test::hostPathOf(kFolder));
    }

    // Runs the registrar with the program name and the given arguments.
    bool run(std::vector<const wchar_t*> arguments, std::shared_ptr<Ostrel::IFileIO> fileIO = nullptr) {
        arguments.insert(arguments.begin(), L"C:\\Tool\\TovaModuleReg.exe");
        Ostrel::CollectiveRegistrar registrar(
            kPath,
            [this](const std::wstring& path) {
                uninstalledWith.push_back(path);
                return uninstallResult;
            },
            std::move(fileIO), nullptr, nullptr, nullptr);
        return registrar.execute(static_cast<int>(arguments.size()), arguments.data());
    }

    tova::test::LogCapture& capture = tova::test::LogCapture::install();
    std::vector<std::wstring> uninstalledWith;
    bool uninstallResult = true;
};

void clearRestartOperations() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"PendingFileRenameOperations");
        RegCloseKey(key);
    }
}

bool has(const Lines& lines, unsigned level, const std::wstring& text) {
    return tova::test::LogCapture::contains(lines, level, text);
}

TEST_F(Registrar, WrongCommandLinesFailWithoutTouchingTheFile) {
    const Bytes before = utf16le(registryText({"A"}));
    writeBytes(kPath, before);
    const std::vector<std::vector<const wchar_t*>> commandLines = {
        {}, {L"-register=B", L"-register=C"}, {L"-?"}, {L"/?"}, {L"-Register=B"}, {L"-install=B"}, {L"B"},
    };
    for (const auto& arguments : commandLines) {
        EXPECT_FALSE(run(arguments));
        EXPECT_EQ(readBytes(kPath), before);
    }
    EXPECT_TRUE(uninstalledWith.empty());
    const Lines lines = capture.take();
    EXPECT_TRUE(has(lines, kNormal, L"Found an unrecognized command line switch - exiting."));
}

TEST_F(Registrar, RegistersANewCodeInOrder) {
    writeBytes(kPath, utf16le(registryText({"B"})));
    EXPECT_TRUE(run({L"-register=A"}));
    EXPECT_TRUE(run({L"/register=C"}));
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"A", "B", "C"})));
    const Lines lines = capture.take();
    EXPECT_TRUE(has(lines, kNormal, L"Saved registration of A to " + kPath));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().file, L"CollectiveRegistrar");
    EXPECT_EQ(lines.front().function, L"Ostrel::CollectiveRegistrar::execute");
}

TEST_F(Registrar, RegistersIntoAMissingFile) {
    EXPECT_TRUE(run({L"-register=A"}));
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"A"})));
}

TEST_F(Registrar, RefusesADuplicateOrAnEmptyCode) {
    const Bytes before = utf16le(registryText({"A", "a"}));
    writeBytes(kPath, before);
    for (const wchar_t* argument : {L"-register=A", L"-register=", L"-register"}) {
        EXPECT_FALSE(run({argument}));
        EXPECT_EQ(readBytes(kPath), before);
    }
    const Lines lines = capture.take();
    EXPECT_TRUE(has(lines, kError, L"Registration of A failed (file: " + kPath + L")"));
    EXPECT_TRUE(has(lines, kError, L"Registration of  failed (file: " + kPath + L")"));
}

TEST_F(Registrar, UnregistersACodeAndKeepsTheModuleWhileCodesRemain) {
    writeBytes(kPath, utf16le(registryText({"A", "B"})));
    EXPECT_TRUE(run({L"-unregister=A"}));
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"B"})));
    EXPECT_TRUE(uninstalledWith.empty());
}

TEST_F(Registrar, UnregisteringAnUnknownCodeFailsQuietly) {
    const Bytes before = utf16le(registryText({"A"}));
    writeBytes(kPath, before);
    for (const wchar_t* argument : {L"-unregister=a", L"-unregister=", L"/unregister"})
        EXPECT_FALSE(run({argument}));
    EXPECT_EQ(readBytes(kPath), before);
    EXPECT_TRUE(capture.take().empty());
    EXPECT_TRUE(uninstalledWith.empty());
}

TEST_F(Registrar, UnregisteringTheLastCodeSavesTheEmptySetThenUninstalls) {
    for (bool uninstalled : {true, false}) {
        writeBytes(kPath, utf16le(registryText({"A"})));
        uninstalledWith.clear();
        uninstallResult = uninstalled;
        EXPECT_EQ(run({L"-unregister=A"}), uninstalled);
        EXPECT_EQ(readBytes(kPath), utf16le("{}"));
        EXPECT_EQ(uninstalledWith, std::vector<std::wstring>{kPath});
        EXPECT_EQ(
            has(capture.take(), kError, L"Uninstall of " + kPath + L" failed after last reference removed"),
            !uninstalled);
    }
}

TEST_F(Registrar, UnregisteringWithoutAFileUninstalls) {
    for (bool uninstalled : {true, false}) {
        uninstalledWith.clear();
        uninstallResult = uninstalled;
        EXPECT_EQ(run({L"-unregister=A"}), uninstalled);
        EXPECT_EQ(uninstalledWith, std::vector<std::wstring>{kPath});
        EXPECT_FALSE(std::filesystem::exists(tova::test::hostPathOf(kPath)));
        const Lines lines = capture.take();
        EXPECT_TRUE(
            has(lines, kError,
                L"Could not find " + kPath + L" or could not initialize referenceManager - uninstalling"));
        EXPECT_EQ(has(lines, kError, L"Uninstall of " + kPath + L" failed"), !uninstalled);
    }
}

// A file that is there but cannot be read or holds malformed data, a member named twice among it, is left
// alone: a register would drop the other products' codes, and an unregister would remove the module under
// them.
TEST_F(Registrar, AnUnusableFileIsNeitherOverwrittenNorTakenForNoRegistration) {
    std::vector<Bytes> unusable = {
        {0xFF},
        utf16le("{\"registry\":[{\"appcode\":\"A\"}"),
        utf16le(R"({"registry":[{"appcode":"A"},5]})"),
        utf16le(R"({"other":[]})"),
    };
    for (const std::string& text : tova::test::textsNamingAMemberTwice())
        unusable.push_back(utf16le(text));
    for (const Bytes& bytes : unusable) {
        writeBytes(kPath, bytes);
        EXPECT_FALSE(run({L"-register=B"}));
        EXPECT_EQ(readBytes(kPath), bytes);
        Lines lines = capture.take();
        EXPECT_TRUE(has(lines, kError, L"Registration file " + kPath + L" exists but could not be read"));
        EXPECT_TRUE(has(lines, kError, L"Registration of B failed (file: " + kPath + L")"));

        EXPECT_FALSE(run({L"-unregister=A"}));
        EXPECT_EQ(readBytes(kPath), bytes);
        EXPECT_TRUE(uninstalledWith.empty());
        lines = capture.take();
        EXPECT_TRUE(has(lines, kError, L"exists but could not be read - not uninstalling."));
    }
}

// Names compare with regard to letter case: "Registry" and "AppCode" are other members, which the tool does
// not read and which go at the next save.
TEST_F(Registrar, NamesThatDifferInCaseAreDifferentMembers) {
    writeBytes(kPath,
               utf16le(R"({"registry":[{"appcode":"A","AppCode":"B"}],"Registry":[{"appcode":"C"}]})"));
    EXPECT_TRUE(run({L"-register=N"}));
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"A", "N"})));
}

// A file without a character (no byte, or only the byte-order mark) holds no codes.
TEST_F(Registrar, AFileWithoutACharacterIsAnEmptyRegistration) {
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF, 0xFE}}) {
        writeBytes(kPath, bytes);
        EXPECT_FALSE(run({L"-unregister=A"})) << bytes.size(); // no such code
        EXPECT_EQ(readBytes(kPath), bytes);
        EXPECT_TRUE(uninstalledWith.empty());
        EXPECT_TRUE(run({L"-register=B"})) << bytes.size();
        EXPECT_EQ(readBytes(kPath), utf16le(registryText({"B"})));
        const Lines lines = capture.take();
        EXPECT_TRUE(has(lines, kNormal, L"Saved registration of B to " + kPath));
        EXPECT_FALSE(has(lines, kError, L"Could not setup the referenceProvider."));
    }
}

// After the uninstall of the module its folder goes at the next restart: a registration saved into it
// would go too.
TEST_F(Registrar, RefusesARegistrationThatTheNextRestartWouldRemove) {
    const Bytes empty = utf16le("{}");
    for (const std::wstring& marked : {kPath, kFolder}) {
        writeBytes(kPath, empty);
        ASSERT_TRUE(MoveFileExW(marked.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        EXPECT_FALSE(run({L"-register=A"}));
        EXPECT_EQ(readBytes(kPath), empty);
        const Lines lines = capture.take();
        EXPECT_TRUE(has(lines, kError,
                        L"The module was uninstalled and " + kPath +
                            L" is to be deleted at the next restart - not registering."));
        EXPECT_TRUE(has(lines, kError, L"Registration of A failed (file: " + kPath + L")"));
        clearRestartOperations();
    }
    // A file merely renamed at the restart from elsewhere, or another file marked, does not count.
    ASSERT_TRUE(MoveFileExW((kFolder + L"\\other.dat").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(run({L"-register=A"}));
    clearRestartOperations();
}

TEST_F(Registrar, AFileThatCannotBeOpenedIsNotTakenForAMissingOne) {
    std::filesystem::create_directories(tova::test::hostPathOf(kPath)); // a folder in the file's place
    EXPECT_FALSE(run({L"-unregister=A"}));
    EXPECT_FALSE(run({L"-register=A"}));
    EXPECT_TRUE(uninstalledWith.empty());
    EXPECT_TRUE(std::filesystem::is_directory(tova::test::hostPathOf(kPath)));
}

// File access that records the order of its calls and can fail the lock or the replacement.
class RecordingFileIO : public Ostrel::FileIO {
public:
    Ostrel::SharedFile wfopen(const std::wstring& path, const std::wstring& mode) override {
        calls.push_back(L"open " + path + L" " + mode);
        return FileIO::wfopen(path, mode);
    }
    bool replace(const std::wstring& from, const std::wstring& to) override {
        calls.push_back(L"replace " + from + L" " + to);
        return !failReplace && FileIO::replace(from, to);
    }
    std::shared_ptr<void> lockExclusive(const std::wstring& path) override {
        calls.push_back(L"lock " + path);
        if (lockError != 0) {
            SetLastError(lockError);
            return {};
        }
        auto lock = FileIO::lockExclusive(path);
        // The holder records when the lock goes.
        return std::shared_ptr<void>(lock.get(), [this, lock](void*) mutable {
            calls.push_back(L"unlock");
            lock.reset();
        });
    }

    std::vector<std::wstring> calls;
    DWORD lockError = 0;
    bool failReplace = false;
};

TEST_F(Registrar, HoldsTheLockFromLoadingToSaving) {
    writeBytes(kPath, utf16le(registryText({"A"})));
    auto io = std::make_shared<RecordingFileIO>();
    EXPECT_TRUE(run({L"-register=B"}, io));
    EXPECT_EQ(io->calls, (std::vector<std::wstring>{
                             L"lock " + kPath + L".lock",
                             L"open " + kPath + L" rb",
                             L"open " + kPath + L".tmp wb",
                             L"replace " + kPath + L".tmp " + kPath,
                             L"unlock",
                         }));
    EXPECT_TRUE(std::filesystem::exists(tova::test::hostPathOf(kPath + L".lock")));
}

TEST_F(Registrar, ALockThatCannotBeHadFailsTheRun) {
    const Bytes before = utf16le(registryText({"A"}));
    writeBytes(kPath, before);
    auto io = std::make_shared<RecordingFileIO>();
    io->lockError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(run({L"-unregister=A"}, io));
    EXPECT_EQ(io->calls, std::vector<std::wstring>{L"lock " + kPath + L".lock"});
    EXPECT_EQ(readBytes(kPath), before);
    EXPECT_TRUE(uninstalledWith.empty());
    EXPECT_TRUE(has(capture.take(), kError, L"Could not lock " + kPath + L".lock (error 5) - exiting."));
}

TEST_F(Registrar, WithoutTheModuleFolderThereIsNothingToLock) {
    auto io = std::make_shared<RecordingFileIO>();
    io->lockError = ERROR_PATH_NOT_FOUND;
    EXPECT_TRUE(run({L"-unregister=A"}, io));
    EXPECT_EQ(uninstalledWith, std::vector<std::wstring>{kPath});
}

TEST_F(Registrar, AFailedSaveIsAFailedRun) {
    const Bytes before = utf16le(registryText({"A", "B"}));
    for (const wchar_t* argument : {L"-register=C", L"-unregister=A"}) {
        writeBytes(kPath, before);
        auto io = std::make_shared<RecordingFileIO>();
        io->failReplace = true;
        EXPECT_FALSE(run({argument}, io));
        EXPECT_EQ(readBytes(kPath), before);
    }
    const Lines lines = capture.take();
    EXPECT_TRUE(has(lines, kError, L"Registration of C failed (file: " + kPath + L")"));
    EXPECT_TRUE(has(lines, kError, L"Could not save unregister of code A"));
    EXPECT_TRUE(uninstalledWith.empty());
}

TEST_F(Registrar, MakesItsOwnCollaboratorsWhenGivenNone) {
    Ostrel::CollectiveRegistrar registrar(kPath, nullptr, nullptr, nullptr, nullptr, nullptr);
    const wchar_t* arguments[] = {L"prog", L"-register=Z"};
    EXPECT_TRUE(registrar.execute(2, arguments));
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"Z"})));
}

} // namespace
