// The braced text form of GUIDs.
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr GUID kSample = {0xE782BE15, 0x9936, 0x4A7F, {0x8D, 0xF9, 0x9A, 0xB9, 0x5D, 0x22, 0x9D, 0xF1}};

TEST(GuidText, StringFromGuidWritesUpperCaseBracedText) {
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(std::wstring(text), L"{E782BE15-9936-4A7F-8DF9-9AB95D229DF1}");
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
}

TEST(GuidText, ClsidFromStringReadsEitherCase) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(L"{e782be15-9936-4a7f-8df9-9ab95d229df1}", &clsid), S_OK);
    EXPECT_EQ(clsid, kSample);
    IID iid{};
    ASSERT_EQ(IIDFromString(L"{E782BE15-9936-4A7F-8DF9-9AB95D229DF1}", &iid), S_OK);
    EXPECT_EQ(iid, kSample);
}

TEST(GuidText, IidFromNoTextIsTheNullId) {
    IID iid = kSample;
    EXPECT_EQ(IIDFromString(nullptr, &iid), S_OK);
    EXPECT_EQ(iid, GUID{});
    EXPECT_EQ(IIDFromString(nullptr, nullptr), E_INVALIDARG);
}

TEST(GuidText, MalformedTextsAreRefused) {
    for (const wchar_t* text :
         {L"", L"E782BE15-9936-4A7F-8DF9-9AB95D229DF1", L"{E782BE15-9936-4A7F-8DF9-9AB95D229DF1",
          L"{E782BE15-9936-4A7F-8DF99AB95D229DF1}", L"{E782BE15-9936-4A7F-8DF9-9AB95D229DG1}",
          L"{E782BE15 9936-4A7F-8DF9-9AB95D229DF1}", L"{E782BE15-9936-4A7F-8DF9-9AB95D229DF1}x"}) {
        CLSID clsid = kSample;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING) << text;
        EXPECT_EQ(clsid, kSample) << text;
        IID iid{};
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG) << text;
    }
}

} // namespace
