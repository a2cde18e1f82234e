// Known folders as a 32-bit process on a 64-bit machine sees them. The process is marked 32-bit before
// anything of wincompat runs.
#include "wincompat/testing.h"

#include "wincompat/shlobj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

[[maybe_unused]] const bool markedThirtyTwoBit = (setenv(wincompat::kEnvBits32, "1", 1), true);

std::wstring knownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    if (FAILED(result)) {
        EXPECT_EQ(path, nullptr);
        return L"failed";
    }
    std::wstring text(path);
    CoTaskMemFree(path);
    return text;
}

TEST(KnownFolders32, ProgramFilesAreTheX86FoldersAndX64IsOutOfView) {
    ASSERT_TRUE(wincompat::processIs32Bit());
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFiles), L"C:\\Program Files (x86)");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFilesCommon), L"C:\\Program Files (x86)\\Common Files");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFilesX86), L"C:\\Program Files (x86)");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFilesCommonX86), L"C:\\Program Files (x86)\\Common Files");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFilesX64), L"failed");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramFilesCommonX64), L"failed");
    EXPECT_EQ(knownFolder(FOLDERID_System), L"C:\\Windows\\System32");
    EXPECT_EQ(knownFolder(FOLDERID_SystemX86), L"C:\\Windows\\SysWOW64");
    EXPECT_EQ(knownFolder(FOLDERID_ProgramData), L"C:\\ProgramData");
}

} // namespace
