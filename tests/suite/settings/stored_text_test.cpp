// The texts of persistent properties in the database: every Unicode character comes back as it was set; a
// value that is no Unicode scalar (a lone surrogate) is stored as U+FFFD.
#include "settingsmgr/property_store.h"

#include "test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using settingsmgr::PropertyStore;

const std::filesystem::path file = tova::test::testMachineRoot() / "stored-text.db";

std::wstring lone(std::wstring text, wchar_t surrogate) {
    return text + surrogate;
}

TEST(StoredTextTest, CharactersComeBackAndLoneSurrogatesBecomeReplacementCharacters) {
    {
        PropertyStore store(file);
        store.set(L"text.\x00E9\x4E2D\U0001F600", L"\x00FC\U0010FFFF", false);
        store.set(lone(L"lone.", static_cast<wchar_t>(0xD800)), lone(L"v", static_cast<wchar_t>(0xDC00)),
                  false);
    }
    PropertyStore store(file);
    EXPECT_EQ(store.get(L"text.\x00E9\x4E2D\U0001F600"), L"\x00FC\U0010FFFF");
    EXPECT_EQ(store.getByPrefix(L"lone."), (std::vector<PropertyStore::Entry>{{L"lone.\xFFFD", L"v\xFFFD"}}));
    // So names that differ in a lone surrogate alone name one property.
    EXPECT_EQ(store.get(lone(L"lone.", static_cast<wchar_t>(0xDFFF))), L"v\xFFFD");
}

} // namespace
