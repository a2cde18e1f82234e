// The registration file through the real file access on the test machine: its bytes on save, what a load
// takes from it, and a save that cannot finish.
#include "registration/RegistrationFiles.h"

#include "registration/FileIO.h"
#include "registration/JSONFileParser.h"
#include "registration/JSONReferenceProvider.h"
#include "registration/ReferenceManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using tova::test::Bytes;
using tova::test::readBytes;
using tova::test::registryText;
using tova::test::utf16le;
using tova::test::writeBytes;

const std::wstring kPath = L"C:\\Reg\\appregistry.dat";

void makeFolder() {
    std::filesystem::create_directories(tova::test::hostPathOf(L"C:\\Reg"));
}

// Each test starts without the folder.
class RegistrationFile : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(tova::test::hostPathOf(L"C:\\Reg")); }
};

struct Store {
    explicit Store(std::shared_ptr<Ostrel::IFileIO> io = std::make_shared<Ostrel::FileIO>())
        : fileIO(std::move(io)), document(std::make_shared<Ostrel::JSONFileParser>()),
          provider(std::make_shared<Ostrel::JSONReferenceProvider>(document, fileIO, kPath)),
          manager(provider) {}

    std::shared_ptr<Ostrel::IFileIO> fileIO;
    std::shared_ptr<Ostrel::JSONFileParser> document;
    std::shared_ptr<Ostrel::JSONReferenceProvider> provider;
    Ostrel::ReferenceManager manager;
};

std::vector<std::wstring> codesOf(Store& store, const std::vector<std::wstring>& candidates) {
    std::vector<std::wstring> found;
    for (const auto& code : candidates)
        if (store.manager.hasReference(code))
            found.push_back(code);
    return found;
}

TEST_F(RegistrationFile, SavesTheCodesSortedAfterTheByteOrderMark) {
    makeFolder();
    Store store;
    ASSERT_TRUE(store.provider->initialize());
    ASSERT_TRUE(store.manager.loadReferences());
    EXPECT_TRUE(store.manager.addReference(L"B"));
    EXPECT_TRUE(store.manager.addReference(L"A"));
    ASSERT_TRUE(store.manager.saveReferences());
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"A", "B"})));
}

TEST_F(RegistrationFile, SavesAnEmptySetAsAnObjectWithoutMembers) {
    writeBytes(kPath, utf16le(registryText({"A"})));
    Store store;
    ASSERT_TRUE(store.provider->initialize());
    ASSERT_TRUE(store.manager.loadReferences());
    ASSERT_TRUE(store.manager.removeReference(L"A"));
    ASSERT_TRUE(store.manager.saveReferences());
    EXPECT_EQ(readBytes(kPath), utf16le("{}"));
    EXPECT_FALSE(std::filesystem::exists(tova::test::hostPathOf(store.provider->temporaryPath())));
}

TEST_F(RegistrationFile, OrdersByUtf16CodeUnitsWithCaseAndPrefixes) {
    makeFolder();
    Store store;
    // U+1F600 is the pair D83D DE00 in UTF-16, so it sorts before U+FFFD; "B" (0x42) before "a" (0x61).
    for (const wchar_t* code : {L"\uFFFD", L"\U0001F600", L"a", L"B", L"ab", L"A"})
        ASSERT_TRUE(store.manager.addReference(code));
    ASSERT_TRUE(store.manager.saveReferences());
    EXPECT_EQ(readBytes(kPath),
              utf16le(registryText({"A", "B", "a", "ab", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"})));
}

// A lone surrogate is written as the one code unit it is and read back as it was; a value beyond U+10FFFF,
// which UTF-16 cannot hold, is written as U+FFFD, never as a surrogate.
TEST_F(RegistrationFile, WritesALoneSurrogateAsItIsAndAValueBeyondUnicodeAsTheReplacementCharacter) {
    makeFolder();
    Store store;
    const std::wstring lone = L"a\xD800";
    const std::wstring beyond(1, static_cast<wchar_t>(0x110000));
    ASSERT_TRUE(store.manager.addReference(lone));
    ASSERT_TRUE(store.manager.addReference(beyond));
    ASSERT_TRUE(store.manager.saveReferences());

    Bytes expected = utf16le(R"({"registry":[{"appcode":"a)");
    for (Bytes part : {Bytes{0x00, 0xD8}, utf16le(R"("},{"appcode":")", false), Bytes{0xFD, 0xFF},
                       utf16le(R"("}]})", false)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(readBytes(kPath), expected);

    Store reread;
    ASSERT_TRUE(reread.provider->initialize());
    ASSERT_TRUE(reread.manager.loadReferences());
    EXPECT_EQ(reread.manager.getReferenceCount(), 2u);
    EXPECT_EQ(codesOf(reread, {lone, L"\uFFFD"}), (std::vector<std::wstring>{lone, L"\uFFFD"}));
}

TEST_F(RegistrationFile, EscapesWhatJsonRequiresAndWritesOtherCharactersAsTheyAre) {
    makeFolder();
    Store store;
    ASSERT_TRUE(store.manager.addReference(L"q\"b\\c\x01\u00E9"));
    ASSERT_TRUE(store.manager.saveReferences());
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"q\\\"b\\\\c\\u0001\xC3\xA9"})));

    Store reread;
    ASSERT_TRUE(reread.provider->initialize());
    ASSERT_TRUE(reread.manager.loadReferences());
    EXPECT_TRUE(reread.manager.hasReference(L"q\"b\\c\x01\u00E9"));
}

TEST_F(RegistrationFile, ReadsAFileWithOrWithoutTheByteOrderMarkAndMergesDuplicates) {
    for (bool mark : {true, false}) {
        writeBytes(
            kPath,
            utf16le(R"({"other":1,"registry":[{"appcode":"X","more":2},{"appcode":"A"},{"appcode":"X"}]})",
                    mark));
        Store store;
        ASSERT_TRUE(store.provider->initialize()) << mark;
        ASSERT_TRUE(store.manager.loadReferences()) << mark;
        EXPECT_EQ(store.manager.getReferenceCount(), 2u) << mark;
        EXPECT_EQ(codesOf(store, {L"A", L"X"}), (std::vector<std::wstring>{L"A", L"X"})) << mark;
    }
}

TEST_F(RegistrationFile, AnEmptyObjectOrANonObjectRootHoldsNoCodes) {
    for (const char* text : {"{}", "[]", "\"text\"", "12"}) {
        writeBytes(kPath, utf16le(text));
        Store store;
        ASSERT_TRUE(store.provider->initialize()) << text;
        EXPECT_TRUE(store.manager.loadReferences()) << text;
        EXPECT_EQ(store.manager.getReferenceCount(), 0u) << text;
    }
}

TEST_F(RegistrationFile, AMalformedRegistryFailsTheLoadAndTakesNoCode) {
    const char* texts[] = {
        R"({"other":[{"appcode":"A"}]})",
        R"({"registry":"A"})",
        R"({"registry":5})",
        R"({"registry":[{"appcode":"A"},"B"]})",
        R"({"registry":[{"appcode":"A"},7]})",
        R"({"registry":[{"appcode":"A"},{"appcode":1}]})",
        R"({"registry":[{"appcode":"A"},{"code":"B"}]})",
    };
    for (const char* text : texts) {
        writeBytes(kPath, utf16le(text));
        Store store;
        ASSERT_TRUE(store.provider->initialize()) << text;
        EXPECT_FALSE(store.manager.loadReferences()) << text;
        EXPECT_EQ(store.manager.getReferenceCount(), 0u) << text;
        EXPECT_FALSE(store.manager.hasReference(L"A")) << text;
    }
}

TEST_F(RegistrationFile, AFileThatCannotBeParsedFailsInitialisationAndLeavesNoCodes) {
    const Bytes contents[] = {
        {0xFF},                                                 // half a mark
        {0xFF, 0xFE, 0xFF},                                     // the mark and half a character
        {0xFF, 0xFE, ' ', 0},                                   // only a blank
        utf16le("{\"registry\":["),                             // cut
        {0xFF, 0xFE, '{', 0, '}'},                              // an odd number of bytes
        {'{', '}'},                                             // UTF-8, read as one UTF-16 unit
        utf16le(std::string(600, '[') + std::string(600, ']')), // nested too deep
    };
    for (const Bytes& bytes : contents) {
        writeBytes(kPath, bytes);
        Store store;
        EXPECT_FALSE(store.provider->initialize()) << bytes.size();
        EXPECT_TRUE(store.manager.loadReferences()) << bytes.size();
        EXPECT_EQ(store.manager.getReferenceCount(), 0u);
    }
}

TEST_F(RegistrationFile, AFileWithoutACharacterIsAnEmptyRegistration) {
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF, 0xFE}}) {
        writeBytes(kPath, bytes);
        Store store;
        EXPECT_TRUE(store.provider->initialize()) << bytes.size();
        EXPECT_TRUE(store.manager.loadReferences()) << bytes.size();
        EXPECT_EQ(store.manager.getReferenceCount(), 0u);
        EXPECT_TRUE(store.manager.addReference(L"A"));
        ASSERT_TRUE(store.manager.saveReferences());
        EXPECT_EQ(readBytes(kPath), utf16le(registryText({"A"}))) << bytes.size();
    }
}

TEST_F(RegistrationFile, AnAbsentFileIsAnEmptyRegistrationButOneThatCannotBeOpenedIsNot) {
    Store absent;
    EXPECT_TRUE(absent.provider->initialize());
    EXPECT_TRUE(absent.manager.loadReferences());
    EXPECT_EQ(absent.manager.getReferenceCount(), 0u);

    // A folder in the file's place is there but cannot be read as the file.
    std::filesystem::create_directories(tova::test::hostPathOf(kPath));
    Store unreadable;
    EXPECT_FALSE(unreadable.fileIO->exists(kPath));
    EXPECT_FALSE(unreadable.fileIO->isAbsent(kPath));
    EXPECT_FALSE(unreadable.provider->initialize());
}

TEST_F(RegistrationFile, InitialisesOnceAndUninitialisesOnce) {
    Store store;
    EXPECT_FALSE(store.provider->isInitialized());
    EXPECT_FALSE(store.provider->uninitialize());
    EXPECT_TRUE(store.provider->initialize());
    EXPECT_TRUE(store.provider->isInitialized());
    EXPECT_FALSE(store.provider->initialize());
    EXPECT_TRUE(store.provider->uninitialize());
    EXPECT_FALSE(store.provider->isInitialized());
}

TEST_F(RegistrationFile, AnEmptyPathStandsForTheDefaultFileName) {
    Ostrel::JSONReferenceProvider provider(std::make_shared<Ostrel::JSONFileParser>(),
                                           std::make_shared<Ostrel::FileIO>(), L"");
    EXPECT_EQ(provider.path(), L"appregistry.json");
}

// File access that hands out a file whose writes fail for the temporary file, or fails the replacement.
class FailingFileIO : public Ostrel::FileIO {
public:
    enum class Fault { WriteFails, TemporaryCannotBeMade, ReplaceFails };
    explicit FailingFileIO(Fault fault) : m_fault(fault) {}

    Ostrel::SharedFile wfopen(const std::wstring& path, const std::wstring& mode) override {
        if (path != kPath + L".tmp")
            return FileIO::wfopen(path, mode);
        temporaryOpened = true;
        if (m_fault == Fault::TemporaryCannotBeMade)
            return {};
        if (m_fault == Fault::WriteFails) {
            // Writes to /dev/full fail with "no space left" once they reach the device.
            return Ostrel::SharedFile(std::fopen("/dev/full", "wb"), [](FILE* file) { std::fclose(file); });
        }
        return FileIO::wfopen(path, mode);
    }
    bool replace(const std::wstring& from, const std::wstring& to) override {
        return m_fault != Fault::ReplaceFails && FileIO::replace(from, to);
    }
    bool remove(const std::wstring& path) override {
        removed.push_back(path);
        return FileIO::remove(path);
    }

    bool temporaryOpened = false;
    std::vector<std::wstring> removed;

private:
    Fault m_fault;
};

TEST_F(RegistrationFile, ASaveThatCannotFinishFailsAndLeavesTheFileAsItWas) {
    using Fault = FailingFileIO::Fault;
    for (Fault fault : {Fault::WriteFails, Fault::TemporaryCannotBeMade, Fault::ReplaceFails}) {
        const Bytes before = utf16le(registryText({"A", "B"}));
        writeBytes(kPath, before);
        auto io = std::make_shared<FailingFileIO>(fault);
        Store store(io);
        ASSERT_TRUE(store.provider->initialize());
        ASSERT_TRUE(store.manager.loadReferences());
        ASSERT_TRUE(store.manager.addReference(L"C"));
        EXPECT_FALSE(store.manager.saveReferences()) << static_cast<int>(fault);
        EXPECT_TRUE(io->temporaryOpened);
        EXPECT_EQ(readBytes(kPath), before) << static_cast<int>(fault);
        EXPECT_FALSE(std::filesystem::exists(tova::test::hostPathOf(kPath + L".tmp")))
            << static_cast<int>(fault);
        if (fault != Fault::TemporaryCannotBeMade) {
            EXPECT_EQ(io->removed, std::vector<std::wstring>{kPath + L".tmp"});
        }
        // The change stays in memory.
        EXPECT_TRUE(store.manager.hasReference(L"C"));
    }
}

TEST_F(RegistrationFile, ASaveReplacesAStaleTemporaryFile) {
    writeBytes(kPath + L".tmp", utf16le("garbage"));
    Store store;
    ASSERT_TRUE(store.manager.addReference(L"A"));
    ASSERT_TRUE(store.manager.saveReferences());
    EXPECT_EQ(readBytes(kPath), utf16le(registryText({"A"})));
}

} // namespace
