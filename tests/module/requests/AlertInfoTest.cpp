// The alert record and the reading of an alert's JSON text.
#include "module/Common/AlertInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace {

using Dravik::AlertInfo;
using Dravik::parseAlertInfo;

// An alert as member name -> JSON value; text() writes it out.
struct Alert {
    std::map<std::wstring, std::wstring> members{
        {L"id", LR"("A1")"},
        {L"instanceId", LR"("I1")"},
        {L"priority", LR"("P2")"},
        {L"product", LR"("prod")"},
        {L"content", LR"("{\"viewer_type\":\"windows-action-center\"}")"},
        {L"timeout", L"45"},
        {L"sessionId", L"3"},
        {L"source", LR"("web")"},
        {L"forcePreferredViewer", L"true"},
        {L"preferredViewer", LR"(["windows-action-center","tray"])"},
        {L"context", LR"({ "k" : [1, "v"] })"},
        {L"other", L"null"},
    };

    Alert& with(const std::wstring& name, const std::wstring& value) {
        members[name] = value;
        return *this;
    }
    Alert& without(const std::wstring& name) {
        members.erase(name);
        return *this;
    }
    std::wstring text() const {
        std::wstring text = L"{";
        for (const auto& [name, value] : members)
            text += (text.size() > 1 ? L"," : L"") + (L"\"" + name + L"\":" + value);
        return text + L"}";
    }
};

std::int64_t nowTicks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(AlertInfo, DefaultsAndCreationTime) {
    const std::int64_t before = nowTicks();
    const AlertInfo alert;
    const std::int64_t after = nowTicks();
    EXPECT_TRUE(alert.id.empty());
    EXPECT_TRUE(alert.instanceId.empty());
    EXPECT_EQ(alert.priority, 3);
    EXPECT_TRUE(alert.product.empty());
    EXPECT_EQ(alert.source, 0u);
    EXPECT_TRUE(alert.preferredViewers.empty());
    EXPECT_FALSE(alert.forcePreferredViewer);
    EXPECT_TRUE(alert.context.empty());
    EXPECT_TRUE(alert.content.empty());
    EXPECT_EQ(alert.timeout, 30u);
    EXPECT_EQ(alert.sessionId, 0u);
    EXPECT_GE(alert.created, before);
    EXPECT_LE(alert.created, after);
}

TEST(AlertInfo, ReadsEveryMember) {
    AlertInfo alert;
    ASSERT_TRUE(parseAlertInfo(Alert().text(), alert));
    EXPECT_EQ(alert.id, L"A1");
    EXPECT_EQ(alert.instanceId, L"I1");
    EXPECT_EQ(alert.priority, 2);
    EXPECT_EQ(alert.product, L"prod");
    EXPECT_EQ(alert.content, LR"({"viewer_type":"windows-action-center"})");
    EXPECT_EQ(alert.timeout, 45u);
    EXPECT_EQ(alert.sessionId, 3u);
    EXPECT_EQ(alert.source, 1u);
    EXPECT_TRUE(alert.forcePreferredViewer);
    EXPECT_EQ(alert.preferredViewers, (std::vector<std::wstring>{L"windows-action-center", L"tray"}));
    EXPECT_EQ(alert.context, LR"({"k":[1,"v"]})");
}

struct PriorityCase {
    const wchar_t* text;
    bool valid;
    std::int32_t priority;
};

class AlertPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(AlertPriority, IsAnUpperCasePAndOneToThree) {
    const PriorityCase& c = GetParam();
    AlertInfo alert;
    EXPECT_EQ(parseAlertInfo(Alert().with(L"priority", L"\"" + std::wstring(c.text) + L"\"").text(), alert),
              c.valid);
    if (c.valid) {
        EXPECT_EQ(alert.priority, c.priority);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertPriority,
                         ::testing::Values(PriorityCase{L"P1", true, 1}, PriorityCase{L"P2", true, 2},
                                           PriorityCase{L"P3", true, 3}, PriorityCase{L"P 2", true, 2},
                                           PriorityCase{L"P+2", true, 2}, PriorityCase{L"P2x", true, 2},
                                           PriorityCase{L"P03", true, 3}, PriorityCase{L"p1", false, 0},
                                           PriorityCase{L"P0", false, 0}, PriorityCase{L"P4", false, 0},
                                           PriorityCase{L"P-1", false, 0}, PriorityCase{L"P", false, 0},
                                           PriorityCase{L"1", false, 0}, PriorityCase{L"", false, 0},
                                           PriorityCase{L" P1", false, 0}, PriorityCase{L"Px1", false, 0},
                                           // Numbers beyond 32 bits are refused, not thrown.
                                           PriorityCase{L"P2147483648", false, 0},
                                           PriorityCase{L"P-2147483649", false, 0},
                                           PriorityCase{L"P99999999999999999999999", false, 0}));

TEST(AlertInfo, APriorityThatIsNotAStringFails) {
    AlertInfo alert;
    EXPECT_FALSE(parseAlertInfo(Alert().with(L"priority", L"2").text(), alert));
}

TEST(AlertInfo, EveryRequiredMemberMustBeThere) {
    for (const wchar_t* name :
         {L"id", L"instanceId", L"priority", L"product", L"source", L"forcePreferredViewer", L"context"}) {
        AlertInfo alert;
        EXPECT_FALSE(parseAlertInfo(Alert().without(name).text(), alert)) << name;
    }
}

struct MemberCase {
    const wchar_t* name;
    const wchar_t* value;
    bool valid;
};

TEST(AlertInfo, MembersOfTheWrongKind) {
    const MemberCase cases[] = {
        {L"source", LR"("Client")", false},
        {L"source", LR"("WEB")", false},
        {L"source", LR"("")", false},
        {L"source", L"0", false},
        {L"context", LR"("{}")", false},
        {L"context", L"[]", false},
        {L"context", L"{}", true},
        {L"forcePreferredViewer", LR"("true")", false},
        {L"preferredViewer", L"[1]", false},
        {L"preferredViewer", LR"(["a",1])", false},
        {L"preferredViewer", LR"("a")", false},
        {L"preferredViewer", L"[]", true},
        {L"id", L"1", false},
        {L"product", L"null", false},
        // Optional members of another kind keep their defaults.
        {L"content", L"{}", true},
        {L"timeout", L"-5", true},
        {L"timeout", L"1.5", true},
        {L"timeout", L"4294967296", true},
        {L"sessionId", LR"("3")", true},
    };
    for (const MemberCase& c : cases) {
        AlertInfo alert;
        EXPECT_EQ(parseAlertInfo(Alert().with(c.name, c.value).text(), alert), c.valid)
            << c.name << " = " << c.value;
    }
}

TEST(AlertInfo, OptionalMembersKeepTheirDefaults) {
    AlertInfo alert;
    ASSERT_TRUE(parseAlertInfo(Alert()
                                   .with(L"timeout", L"-5")
                                   .with(L"sessionId", L"-1")
                                   .with(L"content", L"{}")
                                   .without(L"preferredViewer")
                                   .text(),
                               alert));
    EXPECT_EQ(alert.timeout, 30u);
    EXPECT_EQ(alert.sessionId, 0u);
    EXPECT_TRUE(alert.content.empty());
    EXPECT_TRUE(alert.preferredViewers.empty());

    AlertInfo bare;
    ASSERT_TRUE(parseAlertInfo(
        Alert().without(L"timeout").without(L"sessionId").without(L"content").without(L"other").text(),
        bare));
    EXPECT_EQ(bare.timeout, 30u);
    EXPECT_TRUE(bare.content.empty());
}

TEST(AlertInfo, TextThatIsNotAnAlertObjectFails) {
    for (const wchar_t* text : {L"", L"not json", L"[]", L"\"P1\"", L"{}"}) {
        AlertInfo alert;
        EXPECT_FALSE(parseAlertInfo(text, alert)) << text;
    }
}

TEST(AlertInfo, AFailedReadKeepsWhatWasReadBefore) {
    AlertInfo alert;
    EXPECT_FALSE(parseAlertInfo(Alert().with(L"source", LR"("Client")").text(), alert));
    EXPECT_EQ(alert.id, L"A1");
    EXPECT_EQ(alert.priority, 2);
    EXPECT_EQ(alert.timeout, 45u);
    EXPECT_FALSE(alert.forcePreferredViewer);
}

} // namespace
