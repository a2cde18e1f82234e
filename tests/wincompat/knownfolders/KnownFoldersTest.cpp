#include "wincompat/testing.h"

#include "wincompat/errors.h"
#include "wincompat/shlobj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The path of a known folder, or the failing HRESULT as text.
std::wstring knownFolder(const KNOWNFOLDERID& id, DWORD flags = 0) {
    PWSTR path = reinterpret_cast<PWSTR>(1);
    const HRESULT result = SHGetKnownFolderPath(id, flags, nullptr, &path);
    if (FAILED(result)) {
        EXPECT_EQ(path, nullptr);
        return L"failed " + std::to_wstring(static_cast<DWORD>(result));
    }
    std::wstring text(path);
    CoTaskMemFree(path);
    return text;
}

// The tests of the program share one machine: each gives back the machine description it found.
class KnownFolders : public ::testing::Test {
protected:
    void TearDown() override { wincompat::writeMachineDescription(m_found); }

private:
    const wincompat::MachineDescription m_found = wincompat::machineDescription();
};

TEST_F(KnownFolders, IdentifiersCarryTheWindowsValues) {
    const GUID programData = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
    const GUID commonX86 = {0xDE974D24, 0xD9C6, 0x4D3E, {0xBF, 0x91, 0xF4, 0x45, 0x51, 0x20, 0xB9, 0x17}};
    EXPECT_TRUE(FOLDERID_ProgramData == programData);
    EXPECT_TRUE(FOLDERID_ProgramFilesCommonX86 == commonX86);
    EXPECT_FALSE(FOLDERID_ProgramFiles == FOLDERID_ProgramFilesX86);
}

TEST_F(KnownFolders, SixtyFourBitProcessOnASixtyFourBitMachine) {
    const struct {
        const KNOWNFOLDERID& id;
        const wchar_t* path;
    } cases[] = {
        {FOLDERID_Windows, L"C:\\Windows"},
        {FOLDERID_System, L"C:\\Windows\\System32"},
        {FOLDERID_SystemX86, L"C:\\Windows\\SysWOW64"},
        {FOLDERID_Profile, L"C:\\Users\\user"},
        {FOLDERID_Desktop, L"C:\\Users\\user\\Desktop"},
        {FOLDERID_Documents, L"C:\\Users\\user\\Documents"},
        {FOLDERID_LocalAppData, L"C:\\Users\\user\\AppData\\Local"},
        {FOLDERID_LocalAppDataLow, L"C:\\Users\\user\\AppData\\LocalLow"},
        {FOLDERID_RoamingAppData, L"C:\\Users\\user\\AppData\\Roaming"},
        {FOLDERID_ProgramData, L"C:\\ProgramData"},
        {FOLDERID_ProgramFiles, L"C:\\Program Files"},
        {FOLDERID_ProgramFilesX64, L"C:\\Program Files"},
        {FOLDERID_ProgramFilesX86, L"C:\\Program Files (x86)"},
        {FOLDERID_ProgramFilesCommon, L"C:\\Program Files\\Common Files"},
        {FOLDERID_ProgramFilesCommonX64, L"C:\\Program Files\\Common Files"},
        {FOLDERID_ProgramFilesCommonX86, L"C:\\Program Files (x86)\\Common Files"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(knownFolder(c.id), c.path);
}

TEST_F(KnownFolders, UnknownFolderIsAnInvalidArgument) {
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    PWSTR path = reinterpret_cast<PWSTR>(1);
    EXPECT_EQ(SHGetKnownFolderPath(unknown, 0, nullptr, &path), E_INVALIDARG);
    EXPECT_EQ(path, nullptr);
}

TEST_F(KnownFolders, UserFoldersFollowTheMachineUserAndAreMadeOnRequest) {
    auto machine = wincompat::machineDescription();
    machine.user = L"Alice";
    wincompat::writeMachineDescription(machine);
    EXPECT_EQ(knownFolder(FOLDERID_RoamingAppData), L"C:\\Users\\Alice\\AppData\\Roaming");

    // A missing folder is reported as missing unless the caller asks for it to be made.
    const auto host = *wincompat::toHostPath(L"C:\\ProgramData");
    std::filesystem::remove_all(host);
    EXPECT_EQ(knownFolder(FOLDERID_ProgramData),
              L"failed " + std::to_wstring(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))));
    EXPECT_EQ(knownFolder(FOLDERID_ProgramData, KF_FLAG_CREATE), L"C:\\ProgramData");
    EXPECT_TRUE(std::filesystem::is_directory(host));
}

TEST_F(KnownFolders, ThirtyTwoBitMachineHasOneProgramFilesFolder) {
    auto machine = wincompat::machineDescription();
    machine.is64Bit = false;
    wincompat::writeMachineDescription(machine);
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFiles), L"C:\\Program Files");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFilesX86), L"C:\\Program Files");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFilesCommonX86), L"C:\\Program Files\\Common Files");
    EXPECT_EQ(knownFolder(FOLDERID_SystemX86), L"C:\\Windows\\System32");
    EXPECT_TRUE(knownFolder(FOLDERID_ProgramFilesX64).starts_with(L"failed"));
}

} // namespace
