// Views of the registry: the 32-bit view through WOW6432Node, HKEY_CURRENT_USER as the user's key under
// HKEY_USERS, and HKEY_CLASSES_ROOT merged from the user's and the machine's classes.
#include "registry_helpers.h"
#include "wincompat/testing.h"

namespace {

using namespace tova::test;

void createViewKey(HKEY root, const std::wstring& path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << wincompat::toUtf8(path);
    RegCloseKey(key);
}

TEST(Wow64View, Key32RedirectsSoftwareToWow6432Node) {
    createViewKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor32\\App", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Vendor32\\App"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor32"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor32", KEY_READ | KEY_WOW64_64KEY));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, L"software\\vendor32\\app", KEY_READ | KEY_WOW64_32KEY));

    // Relative to SOFTWARE opened in either view, the 32-bit view of the next open decides.
    HKEY software = openKey(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_READ | KEY_WOW64_32KEY);
    HKEY app = nullptr;
    EXPECT_EQ(RegOpenKeyExW(software, L"Vendor32\\App", 0, KEY_READ | KEY_WOW64_32KEY, &app), ERROR_SUCCESS);
    RegCloseKey(app);
    EXPECT_EQ(RegOpenKeyExW(software, L"Vendor32\\App", 0, KEY_READ, &app), ERROR_FILE_NOT_FOUND);
    RegCloseKey(software);

    // Classes, WOW6432Node itself and the other hives are shared by both views.
    createViewKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\SharedClass", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\SharedClass"));
    EXPECT_TRUE(
        keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Vendor32", KEY_READ | KEY_WOW64_32KEY));
    createViewKey(HKEY_CURRENT_USER, L"Software\\UserVendor", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, L"Software\\UserVendor"));

    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor32\\App", KEY_WOW64_32KEY, 0),
              ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Vendor32\\App"));
}

// Runs registry_tool with WINCOMPAT_WOW64=1, as a 32-bit program; returns its exit status.
int runTool32(const std::vector<std::string>& arguments) {
    return runToolFromHost(arguments, {"WINCOMPAT_WOW64=1"}).exitStatus;
}

TEST(Wow64View, A32BitProcessSeesTheRedirectedKeys) {
    ASSERT_FALSE(wincompat::processIs32Bit());
    ASSERT_EQ(runTool32({"set", "HKLM", "SOFTWARE\\Vendor\\Tool", "Install Dir", "C:\\x86"}), 0);
    HKEY key = openKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Vendor\\Tool", KEY_READ);
    EXPECT_EQ(readString(key, L"Install Dir"), L"C:\\x86");
    RegCloseKey(key);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor\\Tool"));

    createViewKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor\\Only64");
    EXPECT_EQ(runTool32({"open", "HKLM", "SOFTWARE\\Vendor\\Only64"}), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(runTool32({"open", "HKLM", "SOFTWARE\\Vendor\\Tool"}), 0);
}

TEST(CurrentUser, IsTheUsersKeyUnderHkeyUsers) {
    createViewKey(HKEY_CURRENT_USER, L"Software\\Mine");
    std::wstring user;
    for (const auto& session : wincompat::machineDescription().sessions)
        if (session.id == wincompat::processSessionId())
            user = session.user;
    ASSERT_FALSE(user.empty());
    EXPECT_TRUE(keyExists(HKEY_USERS, user + L"\\Software\\Mine"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"Software\\Mine"));
}

class ClassesRoot : public ::testing::Test {
protected:
    void TearDown() override {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaMachineOnly");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaBoth");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaNew");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\TovaUserOnly");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\TovaBoth");
    }
};

TEST_F(ClassesRoot, MergesUserOverMachine) {
    createViewKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaMachineOnly");
    createViewKey(HKEY_CURRENT_USER, L"Software\\Classes\\TovaUserOnly");
    HKEY machine = nullptr, user = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaBoth", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\TOVABOTH", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &user, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setString(machine, L"Shared", L"machine"), ERROR_SUCCESS);
    ASSERT_EQ(setString(machine, L"MachineOnly", L"m"), ERROR_SUCCESS);
    ASSERT_EQ(setString(user, L"Shared", L"user"), ERROR_SUCCESS);
    createViewKey(machine, L"FromMachine");
    createViewKey(user, L"FromUser");
    RegCloseKey(machine);
    RegCloseKey(user);

    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"TovaMachineOnly"));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"TovaUserOnly"));
    HKEY both = openKey(HKEY_CLASSES_ROOT, L"TovaBoth", KEY_READ);
    EXPECT_EQ(readString(both, L"Shared"), L"user");
    EXPECT_EQ(readString(both, L"MachineOnly"), L"m");
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        DWORD chars = 64;
        if (RegEnumKeyExW(both, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, chars);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"FromMachine", L"FromUser"}));
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(both, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
    RegCloseKey(both);
}

TEST_F(ClassesRoot, WritesGoToTheUserOnlyWhereTheKeyIsTheUsers) {
    createViewKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaMachineOnly");
    createViewKey(HKEY_CURRENT_USER, L"Software\\Classes\\TovaUserOnly");

    HKEY key = openKey(HKEY_CLASSES_ROOT, L"TovaMachineOnly");
    ASSERT_EQ(setString(key, L"Value", L"v"), ERROR_SUCCESS);
    createViewKey(key, L"Sub");
    RegCloseKey(key);
    key = openKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaMachineOnly");
    EXPECT_EQ(readString(key, L"Value"), L"v");
    RegCloseKey(key);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaMachineOnly\\Sub"));

    createViewKey(HKEY_CLASSES_ROOT, L"TovaUserOnly\\Deeper\\Deepest");
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\TovaUserOnly\\Deeper\\Deepest"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaUserOnly"));

    // A new key at the top of the classes goes to the machine.
    createViewKey(HKEY_CLASSES_ROOT, L"TovaNew\\Inner");
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaNew\\Inner"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\TovaNew"));

    // Deleting through the classes view takes the user's key first.
    createViewKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\TovaBoth");
    createViewKey(HKEY_CURRENT_USER, L"Software\\Classes\\TovaBoth");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"TovaBoth"), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\TovaBoth"));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"TovaBoth"));
}

} // namespace
