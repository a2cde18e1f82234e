// GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW on programs built with and without a
// resource, plain resource files and the machine's kernel32.dll.
#include "internal/version_resource.h"
#include "wincompat/testing.h"

#include "test_machine.h"
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kVersionProgramDir = TOVA_TEST_PROGRAM_DIR;

std::wstring windowsPath(const std::filesystem::path& host) {
    return wincompat::toWindowsPath(host);
}

// The resource of a file as a caller loads it: the size, then the block.
std::optional<std::vector<BYTE>> load(const std::wstring& path) {
    DWORD handle = 77;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0)
        return std::nullopt;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return std::nullopt;
    return block;
}

// A version string as callers look it up: the first translation whose table holds the name.
std::wstring versionString(const std::vector<BYTE>& block, const std::wstring& name) {
    WORD* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translations),
                        &bytes))
        return {};
    for (UINT i = 0; i < bytes / 4; ++i) {
        char key[9];
        std::snprintf(key, sizeof key, "%04X%04X", translations[2 * i], translations[2 * i + 1]);
        const std::wstring path = L"\\StringFileInfo\\" + std::wstring(key, key + 8) + L"\\" + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<LPVOID*>(&value), &length))
            return value;
    }
    return {};
}

const VS_FIXEDFILEINFO* fixedInfo(const std::vector<BYTE>& block) {
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length))
        return nullptr;
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    return info;
}

std::wstring resourceProgram() {
    return windowsPath(kVersionProgramDir / "version_resource_program");
}

TEST(FileVersionInfo, ReadsTheFixedInformationOfABuiltProgram) {
    const auto block = load(resourceProgram());
    ASSERT_TRUE(block);
    const auto* info = fixedInfo(*block);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info->dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(info->dwFileVersionLS, 0x00000007u);
    EXPECT_EQ(info->dwProductVersionMS, 0x00020001u);
    EXPECT_EQ(info->dwProductVersionLS, 0xFFFF0000u);
    EXPECT_EQ(info->dwFileType, 1u);
    // The empty sub-block names the root as "\" does.
    VS_FIXEDFILEINFO* root = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block->data(), L"", reinterpret_cast<LPVOID*>(&root), &length));
    EXPECT_EQ(root, info);
}

TEST(FileVersionInfo, ListsTranslationsInOrderAndAnswersFromTheFirstTableThatHoldsTheName) {
    const auto block = load(resourceProgram());
    ASSERT_TRUE(block);
    WORD* translations = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(VerQueryValueW(block->data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<LPVOID*>(&translations), &bytes));
    ASSERT_EQ(bytes, 8u);
    EXPECT_EQ(std::vector<WORD>(translations, translations + 4),
              (std::vector<WORD>{0x0407, 0x04E4, 0x0409, 0x04B0}));

    EXPECT_EQ(versionString(*block, L"ProductName"), L"Tova Pr\u00fcfung"); // first pair
    EXPECT_EQ(versionString(*block, L"FileVersion"), L"2.1.0.7");           // only the second pair has it
    EXPECT_EQ(versionString(*block, L"LegalCopyright"), L"a=b: c");
    EXPECT_EQ(versionString(*block, L"Comments"), L"");
    EXPECT_EQ(versionString(*block, L"CompanyName"), L""); // in neither
}

TEST(FileVersionInfo, StringPathsIgnoreCaseAndCountTheTerminator) {
    const auto block = load(resourceProgram());
    ASSERT_TRUE(block);
    struct Case {
        const wchar_t* path;
        const wchar_t* value; // null: not found
    };
    const Case cases[] = {
        {L"\\StringFileInfo\\040904B0\\FileVersion", L"2.1.0.7"},
        {L"\\StringFileInfo\\040904b0\\FileVersion", L"2.1.0.7"},
        {L"\\stringfileinfo\\040904B0\\FILEVERSION", L"2.1.0.7"},
        {L"\\StringFileInfo\\041104B0\\FileVersion", L"9.9.9.9"}, // a table outside the translation list
        {L"\\StringFileInfo\\040704E4\\Comments", L""},
        {L"\\StringFileInfo\\040704E4\\FileVersion", nullptr},
        {L"\\StringFileInfo\\040904B1\\FileVersion", nullptr},
        {L"\\StringFileInfo\\0409\\FileVersion", nullptr},
        {L"\\StringFileInfo\\0409O4B0\\FileVersion", nullptr},
        {L"\\StringFileInfo\\040904B0", nullptr},
        {L"\\VarFileInfo\\Other", nullptr},
        {L"\\Other", nullptr},
    };
    for (const auto& c : cases) {
        wchar_t* value = nullptr;
        UINT length = 99;
        const BOOL ok = VerQueryValueW(block->data(), c.path, reinterpret_cast<LPVOID*>(&value), &length);
        if (!c.value) {
            EXPECT_FALSE(ok) << c.path;
            continue;
        }
        ASSERT_TRUE(ok) << c.path;
        EXPECT_STREQ(value, c.value) << c.path;
        EXPECT_EQ(length, std::wcslen(c.value) + 1) << c.path;
        // The value lies inside the caller's block.
        EXPECT_GE(reinterpret_cast<const BYTE*>(value), block->data());
        EXPECT_LT(reinterpret_cast<const BYTE*>(value), block->data() + block->size());
    }
}

TEST(FileVersionInfo, AProgramWithoutAResourceHasNone) {
    DWORD handle = 5;
    SetLastError(0);
    EXPECT_EQ(
        GetFileVersionInfoSizeW(windowsPath(kVersionProgramDir / "version_plain_program").c_str(), &handle),
        0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND});
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(4096);
    EXPECT_FALSE(GetFileVersionInfoW(windowsPath(kVersionProgramDir / "version_plain_program").c_str(), 0,
                                     4096, block.data()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND});
}

TEST(FileVersionInfo, AMissingFileIsNotFound) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(L"C:\\Windows\\System32\\nothing-here.dll", nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST(FileVersionInfo, ASmallBufferIsRefused) {
    const DWORD size = GetFileVersionInfoSizeW(resourceProgram().c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    EXPECT_FALSE(GetFileVersionInfoW(resourceProgram().c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
}

TEST(FileVersionInfo, ReadsAPlainResourceFileAndOneWithoutTranslations) {
    const auto folder = tova::test::testMachineRoot() / "drive_c" / "Program Files" / "Tova";
    std::filesystem::create_directories(folder);
    wincompat::VersionRecord record;
    record.fileVersionMS = 0x00030004;
    record.tables = {{{0x0409, 0x04B0}, {{L"FileVersion", L"3.4.0.0"}}}};
    ASSERT_TRUE(wincompat::writeVersionRecordFile(folder / "NoList.dll", record));
    record.translations = {{0x0409, 0x04B0}};
    ASSERT_TRUE(wincompat::writeVersionRecordFile(folder / "Plain.dll", record));

    const auto plain = load(L"C:\\Program Files\\Tova\\plain.DLL");
    ASSERT_TRUE(plain);
    EXPECT_EQ(versionString(*plain, L"FileVersion"), L"3.4.0.0");
    ASSERT_TRUE(fixedInfo(*plain));
    EXPECT_EQ(fixedInfo(*plain)->dwFileVersionMS, 0x00030004u);

    // Without a translation list nothing can be found by name, though the table is there.
    const auto noList = load(L"C:\\Program Files\\Tova\\NoList.dll");
    ASSERT_TRUE(noList);
    LPVOID translations = nullptr;
    UINT bytes = 0;
    EXPECT_FALSE(VerQueryValueW(noList->data(), L"\\VarFileInfo\\Translation", &translations, &bytes));
    EXPECT_EQ(versionString(*noList, L"FileVersion"), L"");
}

TEST(FileVersionInfo, ADamagedRecordIsInvalidData) {
    const auto file = tova::test::testMachineRoot() / "drive_c" / "broken.dll";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "WCRSRC01\xff\xff\xff\xff garbage";
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(L"C:\\broken.dll", nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_DATA});
}

TEST(Kernel32Version, CarriesTheMachinesVersionAndFollowsItsDescription) {
    const std::wstring kernel32 = L"C:\\Windows\\System32\\kernel32.dll";
    const auto before = load(kernel32);
    ASSERT_TRUE(before);
    const auto machine = wincompat::machineDescription();
    const std::wstring expected = std::to_wstring(machine.major) + L"." + std::to_wstring(machine.minor) +
                                  L"." + std::to_wstring(machine.build) + L"." +
                                  std::to_wstring(machine.revision);
    EXPECT_EQ(versionString(*before, L"ProductVersion"), expected);
    EXPECT_EQ(versionString(*before, L"FileVersion"), expected);

    auto changed = machine;
    changed.major = 6;
    changed.minor = 1;
    changed.build = 7601;
    changed.revision = 17514;
    wincompat::writeMachineDescription(changed);

    const auto after = load(L"c:\\windows\\system32\\KERNEL32.DLL");
    ASSERT_TRUE(after);
    EXPECT_EQ(versionString(*after, L"ProductVersion"), L"6.1.7601.17514");
    EXPECT_EQ(versionString(*after, L"FileVersion"), L"6.1.7601.17514");
    const auto* info = fixedInfo(*after);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dwProductVersionMS, 0x00060001u);
    EXPECT_EQ(info->dwProductVersionLS, (7601u << 16) | 17514u);
    EXPECT_EQ(info->dwFileType, 2u);
}

} // namespace
