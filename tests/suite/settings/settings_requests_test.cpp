// The answers of the settings manager to its six requests, and the notifications that follow a change.
#include "settingsmgr/settings_requests.h"

#include "test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using settingsmgr::Answer;
using settingsmgr::Notification;
using settingsmgr::PropertyStore;
using settingsmgr::SettingsRequests;

class SettingsRequestsTest : public ::testing::Test {
protected:
    std::shared_ptr<PropertyStore> store = std::make_shared<PropertyStore>(
        tova::test::testMachineRoot() /
        ("requests-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db"));
    SettingsRequests requests{store};

    Answer ask(const std::wstring& name, const std::wstring& data) {
        auto answer = requests.handle(name, data);
        EXPECT_TRUE(answer.has_value()) << std::string(name.begin(), name.end());
        return answer.value_or(Answer{});
    }
    static std::vector<std::wstring> names(const std::vector<Notification>& notifications) {
        std::vector<std::wstring> out;
        for (const auto& notification : notifications)
            out.push_back(notification.name + L" " + notification.data);
        return out;
    }
};

TEST_F(SettingsRequestsTest, SingleRequestsSetGetAndRemove) {
    Answer set =
        ask(L"SETTINGS_MANAGER_SET_PROPERTY", LR"({"name":"productid","value":"pyx","volatile":false})");
    EXPECT_EQ(set.replyName, L"SETTINGS_MANAGER_SET_PROPERTY.Reply");
    EXPECT_EQ(set.data, LR"({"name":"productid","status":true})");
    EXPECT_EQ(names(set.notifications),
              (std::vector<std::wstring>{
                  LR"(SETTINGS_MANAGER_PROPERTY_SET {"name":"productid"})",
                  LR"(SettingsManager.Notify.Set.productid {"name":"productid","value":"pyx"})",
              }));

    Answer get = ask(L"SETTINGS_MANAGER_GET_PROPERTY", LR"({"name":"productid"})");
    EXPECT_EQ(get.data, LR"({"name":"productid","status":true,"value":"pyx"})");
    EXPECT_TRUE(get.notifications.empty());

    Answer remove = ask(L"SETTINGS_MANAGER_REMOVE_PROPERTY", LR"({"name":"productid"})");
    EXPECT_EQ(remove.data, LR"({"name":"productid","status":true})");
    EXPECT_EQ(names(remove.notifications),
              (std::vector<std::wstring>{
                  LR"(SETTINGS_MANAGER_PROPERTY_REMOVED {"name":"productid"})",
                  LR"(SettingsManager.Notify.Delete.productid {"name":"productid"})",
              }));

    // A missing property: status false, no value, no notification.
    EXPECT_EQ(ask(L"SETTINGS_MANAGER_GET_PROPERTY", LR"({"name":"productid"})").data,
              LR"({"name":"productid","status":false})");
    Answer missing = ask(L"SETTINGS_MANAGER_REMOVE_PROPERTY", LR"({"name":"productid"})");
    EXPECT_EQ(missing.data, LR"({"name":"productid","status":false})");
    EXPECT_TRUE(missing.notifications.empty());
}

TEST_F(SettingsRequestsTest, TheVolatileFlagChoosesTheStore) {
    ask(L"SETTINGS_MANAGER_SET_PROPERTY", LR"({"name":"v","value":"1","volatile":true})");
    ask(L"SETTINGS_MANAGER_SET_PROPERTY", LR"({"name":"p","value":"2"})");
    SettingsRequests afterRestart(std::make_shared<PropertyStore>(
        tova::test::testMachineRoot() / "requests-TheVolatileFlagChoosesTheStore.db"));
    EXPECT_EQ(afterRestart.handle(L"SETTINGS_MANAGER_GET_PROPERTY", LR"({"name":"v"})")->data,
              LR"({"name":"v","status":false})");
    EXPECT_EQ(afterRestart.handle(L"SETTINGS_MANAGER_GET_PROPERTY", LR"({"name":"p"})")->data,
              LR"({"name":"p","status":true,"value":"2"})");
}

TEST_F(SettingsRequestsTest, ABadSetIsRefusedWithoutNotification) {
    for (const std::wstring data :
         {LR"({"name":"n"})", LR"({"value":"v"})", L"not json", LR"({"name":"n","value":3})"}) {
        Answer answer = ask(L"SETTINGS_MANAGER_SET_PROPERTY", data);
        EXPECT_NE(answer.data.find(LR"("status":false)"), std::wstring::npos);
        EXPECT_TRUE(answer.notifications.empty());
    }
    EXPECT_TRUE(store->getByPrefix(L"").empty());
}

TEST_F(SettingsRequestsTest, ListRequestsAnswerOneElementPerEntryAndPerPrefixMatch) {
    Answer set = ask(L"SettingsManager.SetProperties.Request",
                     LR"({"properties":[{"name":"TOVA/1","value":"a","volatile":false},)"
                     LR"({"name":"TOVA/2","value":"b","volatile":true},{"name":"other","value":"c"}]})");
    EXPECT_EQ(set.replyName, L"SettingsManager.SetProperties.Request.Reply");
    EXPECT_EQ(set.data, LR"({"responses":[{"name":"TOVA/1","status":true},{"name":"TOVA/2","status":true},)"
                        LR"({"name":"other","status":true}]})");
    EXPECT_EQ(set.notifications.size(), 6u);

    EXPECT_EQ(
        ask(L"SettingsManager.GetProperties.Request",
            LR"({"properties":[{"name":"other"},{"name":"missing"},{"name":"TOVA/","isPrefix":true}]})")
            .data,
        LR"({"responses":[{"name":"other","status":true,"value":"c"},{"name":"missing","status":false},)"
        LR"({"name":"TOVA/1","status":true,"value":"a"},{"name":"TOVA/2","status":true,"value":"b"}]})");

    Answer removed =
        ask(L"SettingsManager.RemoveProperties.Request",
            LR"({"properties":[{"name":"TOVA/","isPrefix":true},{"name":"none.","isPrefix":true},)"
            LR"({"name":"other"},{"name":"other"}]})");
    EXPECT_EQ(removed.data,
              LR"({"responses":[{"name":"TOVA/1","status":true},{"name":"TOVA/2","status":true},)"
              LR"({"name":"none.","status":false},{"name":"other","status":true},)"
              LR"({"name":"other","status":false}]})");
    EXPECT_EQ(names(removed.notifications), (std::vector<std::wstring>{
                                                LR"(SETTINGS_MANAGER_PROPERTY_REMOVED {"name":"TOVA/1"})",
                                                LR"(SettingsManager.Notify.Delete.TOVA/1 {"name":"TOVA/1"})",
                                                LR"(SETTINGS_MANAGER_PROPERTY_REMOVED {"name":"TOVA/2"})",
                                                LR"(SettingsManager.Notify.Delete.TOVA/2 {"name":"TOVA/2"})",
                                                LR"(SETTINGS_MANAGER_PROPERTY_REMOVED {"name":"other"})",
                                                LR"(SettingsManager.Notify.Delete.other {"name":"other"})",
                                            }));
    EXPECT_TRUE(store->getByPrefix(L"").empty());
}

TEST_F(SettingsRequestsTest, AnEmptyListGetsAnEmptyResponseList) {
    for (const auto& name :
         {L"SettingsManager.GetProperties.Request", L"SettingsManager.SetProperties.Request",
          L"SettingsManager.RemoveProperties.Request"})
        EXPECT_EQ(ask(name, L"{}").data, LR"({"responses":[]})");
}

// How a request's text is read and its answer written: a get of a missing property echoes the name read.
TEST_F(SettingsRequestsTest, RequestTextsAreReadStrictlyAndAnswersWrittenCompactly) {
    auto nested = [](std::size_t levels) {
        return LR"({"name":"deep","x":)" + std::wstring(levels - 1, L'[') + std::wstring(levels - 1, L']') +
               L"}";
    };
    const struct {
        std::wstring request;
        std::wstring answer;
    } cases[] = {
        // Escapes are read; the answer escapes quotes, backslashes and control characters only.
        {LR"({"name":"a\"b\\c\/d\u0001\n\u00e9\ud83d\ude00"})", LR"({"name":"a\"b\\c/d\u0001\n)"
                                                                L"\u00e9\U0001F600"
                                                                LR"(","status":false})"},
        // A zero character inside a string is part of the name.
        {LR"({"name":"a\u0000b"})", LR"({"name":"a\u0000b","status":false})"},
        // The first of equal keys counts.
        {LR"({"name":"first","name":"second"})", LR"({"name":"first","status":false})"},
        // Whatever is not one JSON object reads as the empty object.
        {LR"(["name"])", LR"({"name":"","status":false})"},
        {LR"({"name":"a"} x)", LR"({"name":"","status":false})"},
        {std::wstring(LR"({"name":"a"})") + L'\0', LR"({"name":"","status":false})"},
        {LR"({"name":"a")", LR"({"name":"","status":false})"},
        // Nesting: 512 levels are read, 513 are not.
        {nested(512), LR"({"name":"deep","status":false})"},
        {nested(513), LR"({"name":"","status":false})"},
    };
    for (const auto& [request, answer] : cases)
        EXPECT_EQ(ask(L"SETTINGS_MANAGER_GET_PROPERTY", request).data, answer)
            << std::string(request.begin(), request.begin() + std::min<std::size_t>(request.size(), 40));

    // A list with an element that is no object has no elements; "isPrefix" counts only as the value true.
    ask(L"SETTINGS_MANAGER_SET_PROPERTY", LR"({"name":"ab","value":"1"})");
    EXPECT_EQ(ask(L"SettingsManager.GetProperties.Request", LR"({"properties":[{"name":"ab"},1]})").data,
              LR"({"responses":[]})");
    EXPECT_EQ(
        ask(L"SettingsManager.GetProperties.Request", LR"({"properties":[{"name":"a","isPrefix":"true"}]})")
            .data,
        LR"({"responses":[{"name":"a","status":false}]})");
    EXPECT_EQ(
        ask(L"SettingsManager.GetProperties.Request", LR"({"properties":[{"name":"a","isPrefix":true}]})")
            .data,
        LR"({"responses":[{"name":"ab","status":true,"value":"1"}]})");
}

TEST_F(SettingsRequestsTest, OtherNamesAreNotRequestsOfTheService) {
    EXPECT_FALSE(requests.handle(L"settings_manager_get_property", LR"({"name":"a"})").has_value());
    EXPECT_FALSE(requests.handle(L"SETTINGS_MANAGER_GET_PROPERTY.Reply", LR"({"name":"a"})").has_value());
}

} // namespace
