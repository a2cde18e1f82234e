// Reading clientid and clicksrc out of the launch attribute of a toast's XML.
#include "module/Common/ToastManager.h"
#include "module/Common/XmlNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Ostrel::ToastManager;

struct LaunchResult {
    bool ok = false;
    std::wstring clientId = L"NA";
    std::wstring clickSource = L"NA";
};

LaunchResult readLaunch(const std::wstring& xml) {
    LaunchResult result;
    result.ok = ToastManager::getLaunchArguments(xml, result.clientId, result.clickSource);
    return result;
}

// A launch attribute in single quotes, so the JSON inside needs no escaping.
const std::wstring launch = LR"(launch='{"sessionid":"s1","arguments":"clientid=42&amp;clicksrc=tile"}')";

TEST(LaunchArguments, ReadsBothParametersOfTheToastElement) {
    const LaunchResult result = readLaunch(L"<?xml version='1.0'?>\n<toast " + launch +
                                           L" duration='long'><visual><binding template='ToastGeneric'>"
                                           L"<text>Scan done</text></binding></visual></toast>");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.clientId, L"42");
    EXPECT_EQ(result.clickSource, L"tile");
}

TEST(LaunchArguments, ExpandsReferencesInTheAttribute) {
    const LaunchResult result = readLaunch(
        LR"(<toast launch="{&quot;arguments&quot;:&quot;clientid=&#233;t&#xE9;&amp;clicksrc=a&lt;b&quot;}"/>)");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.clientId, L"\u00e9t\u00e9");
    EXPECT_EQ(result.clickSource, L"a<b");
}

TEST(LaunchArguments, ReadsToastsWhoseTextIsNotLatin) {
    // Letters such as U+043C and U+4E00 share their low byte with '<' and the terminator.
    const LaunchResult result =
        readLaunch(L"<toast " + launch +
                   L"><visual><binding><text>\u0421\u043a\u0430\u043d \u4e00\u4e26</text>"
                   L"</binding></visual></toast>");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.clientId, L"42");

    const LaunchResult inAttribute = readLaunch(LR"(<toast launch='{"arguments":"clientid=)"
                                                L"\u4e00\u043c\u4e22"
                                                LR"("}'/>)");
    EXPECT_TRUE(inAttribute.ok);
    EXPECT_EQ(inAttribute.clientId, L"\u4e00\u043c\u4e22");
}

TEST(LaunchArguments, AParameterMissingFromTheQueryKeepsItsDefault) {
    const LaunchResult result = readLaunch(LR"(<toast launch='{"arguments":"clicksrc=button"}'/>)");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.clientId, L"NA");
    EXPECT_EQ(result.clickSource, L"button");
}

struct RefusedCase {
    const wchar_t* why;
    std::wstring xml;
};

class LaunchArgumentsRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(LaunchArgumentsRefused, LeavesBothDefaults) {
    const LaunchResult result = readLaunch(GetParam().xml);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.clientId, L"NA");
    EXPECT_EQ(result.clickSource, L"NA");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchArgumentsRefused,
    ::testing::Values(
        RefusedCase{L"no launch attribute", L"<toast><visual/></toast>"},
        RefusedCase{L"root is not toast", L"<notification " + launch + L"/>"},
        RefusedCase{L"name case differs", L"<Toast " + launch + L"/>"},
        RefusedCase{L"attribute case differs", LR"(<toast Launch='{"arguments":"clientid=1"}'/>)"},
        RefusedCase{L"toast only below the root", L"<root><toast " + launch + L"/></root>"},
        // Only the first toast element is looked at.
        RefusedCase{L"first toast has no launch", L"<toast/><toast " + launch + L"/>"},
        RefusedCase{L"launch text is not JSON", L"<toast launch='clientid=42&amp;clicksrc=tile'/>"},
        RefusedCase{L"launch without arguments", LR"(<toast launch='{"sessionid":"s1"}'/>)"},
        RefusedCase{L"not well-formed", L"<toast " + launch + L"><visual></toast"},
        RefusedCase{L"not XML", L"toast"}, RefusedCase{L"empty", L""}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
        std::string name;
        for (const wchar_t* c = info.param.why; *c != L'\0'; ++c)
            name += (*c == L' ' || *c == L'-') ? '_' : static_cast<char>(*c);
        return name;
    });

TEST(LaunchArguments, ALaterTopLevelToastIsFound) {
    const LaunchResult result = readLaunch(L"<!-- note --><other/><toast " + launch + L"/>");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.clientId, L"42");
}

std::wstring nested(std::size_t depth, const std::wstring& inner = L"") {
    std::wstring xml;
    for (std::size_t i = 0; i < depth; ++i)
        xml += L"<a>";
    xml += inner;
    for (std::size_t i = 0; i < depth; ++i)
        xml += L"</a>";
    return xml;
}

TEST(LaunchArguments, DeeplyNestedXmlIsRefusedWithoutRecursing) {
    EXPECT_FALSE(readLaunch(L"<toast " + launch + L">" + nested(100000) + L"</toast>").ok);
    // Unclosed elements count as well.
    std::wstring unclosed = L"<toast " + launch + L">";
    for (int i = 0; i < 100000; ++i)
        unclosed += L"<b x='1'>";
    EXPECT_FALSE(readLaunch(unclosed).ok);
}

TEST(LaunchArguments, NestingUpToTheLimitIsRead) {
    const std::size_t limit = Ostrel::internal::maxToastXmlDepth;
    // The toast element is one level.
    EXPECT_TRUE(readLaunch(L"<toast " + launch + L">" + nested(limit - 1) + L"</toast>").ok);
    EXPECT_FALSE(readLaunch(L"<toast " + launch + L">" + nested(limit) + L"</toast>").ok);
}

TEST(LaunchArguments, MarkupInsideCommentsAndAttributesIsNotNesting) {
    const std::wstring deep = nested(100000);
    EXPECT_TRUE(readLaunch(L"<toast " + launch + L"><!--" + deep + L"--></toast>").ok);
    EXPECT_TRUE(readLaunch(L"<toast " + launch + L"><![CDATA[" + deep + L"]]></toast>").ok);
    EXPECT_TRUE(readLaunch(L"<toast " + launch + L" hint='" + deep + L"'/>").ok);
}

} // namespace
