// The list and prefix operations: one request for all entries, and the reading of the response list.
#include "SettingsFakes.h"

#include "foundation/Logging/LogLevels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ostrel::PropertyNameList;
using Ostrel::PropertyStatusMap;
using Ostrel::PropertyValueMap;
using tova::test::LogCapture;
using tova::test::SettingsClientTest;

constexpr std::uint64_t timeout = 5000;

TEST_F(SettingsClientTest, ListRequestsCarryOneElementPerEntryInOrder) {
    PropertyValueMap values;
    client.getProperties({L"b", L"a", L"b"}, values, timeout);
    client.getPropertiesByPrefix({L"TOVA/", L"session."}, values, timeout);
    client.getPropertiesBySinglePrefix(L"p", values, timeout);
    client.setProperties({{L"k", L"v"}}, timeout);
    client.setVolatileProperties({{L"k", L"v"}}, timeout);
    client.removeProperties({L"x", L"y"}, timeout);
    client.removePropertiesByPrefix({L"x."}, timeout);
    client.removePropertiesBySinglePrefix(L"y.", timeout);

    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[0].name, L"SettingsManager.GetProperties.Request");
    EXPECT_EQ(sent[0].data, LR"({"properties":[{"name":"b"},{"name":"a"},{"name":"b"}]})");
    EXPECT_EQ(sent[1].name, L"SettingsManager.GetProperties.Request");
    EXPECT_EQ(sent[1].data,
              LR"({"properties":[{"name":"TOVA/","isPrefix":true},{"name":"session.","isPrefix":true}]})");
    EXPECT_EQ(sent[2].data, LR"({"properties":[{"name":"p","isPrefix":true}]})");
    EXPECT_EQ(sent[3].name, L"SettingsManager.SetProperties.Request");
    EXPECT_EQ(sent[3].data, LR"({"properties":[{"name":"k","value":"v","volatile":false}]})");
    EXPECT_EQ(sent[4].name, L"SettingsManager.SetProperties.Request");
    EXPECT_EQ(sent[4].data, LR"({"properties":[{"name":"k","value":"v","volatile":true}]})");
    EXPECT_EQ(sent[5].name, L"SettingsManager.RemoveProperties.Request");
    EXPECT_EQ(sent[5].data, LR"({"properties":[{"name":"x"},{"name":"y"}]})");
    EXPECT_EQ(sent[6].name, L"SettingsManager.RemoveProperties.Request");
    EXPECT_EQ(sent[6].data, LR"({"properties":[{"name":"x.","isPrefix":true}]})");
    EXPECT_EQ(sent[7].data, LR"({"properties":[{"name":"y.","isPrefix":true}]})");
    for (const auto& request : sent)
        EXPECT_EQ(request.timeoutMs, timeout);
}

TEST_F(SettingsClientTest, EmptyListsSendTheEmptyObject) {
    PropertyValueMap values;
    EXPECT_TRUE(client.getProperties({}, values, timeout).empty());
    EXPECT_TRUE(client.getPropertiesByPrefix({}, values, timeout));
    EXPECT_TRUE(client.setProperties({}, timeout).empty());
    EXPECT_TRUE(client.removeProperties({}, timeout).empty());
    EXPECT_TRUE(client.removePropertiesByPrefix({}, timeout).empty());
    ASSERT_EQ(sent.size(), 5u);
    for (const auto& request : sent)
        EXPECT_EQ(request.data, L"{}");
}

TEST_F(SettingsClientTest, GetPropertiesTakesOnlyGoodResponsesForRequestedNames) {
    replyWith(LR"({"responses":[
        {"name":"a","status":true,"value":"1"},
        {"name":"b","status":false,"value":"ignored"},
        {"name":"c","status":true,"value":"3"},
        {"status":true,"value":"nameless"},
        {"name":"d","status":true},
        {"name":"e","value":"5"},
        {"name":"a","status":true,"value":"1 again"}]})");
    PropertyValueMap values{{L"b", L"kept"}, {L"z", L"kept too"}};
    PropertyStatusMap statuses = client.getProperties({L"a", L"b", L"d", L"e", L"a"}, values, timeout);
    EXPECT_EQ(statuses, (PropertyStatusMap{{L"a", true}, {L"b", false}, {L"d", false}, {L"e", false}}));
    EXPECT_EQ(values, (PropertyValueMap{{L"a", L"1 again"}, {L"b", L"kept"}, {L"z", L"kept too"}}));
    EXPECT_EQ(loggedTexts(), (std::vector<std::wstring>{
                                 L"Received an unexpected setting property. Name: c.",
                                 L"Failed to read settings property response name.",
                                 L"Failed to read settings manager response value.",
                                 L"Failed to read settings manager response status.",
                             }));
}

TEST_F(SettingsClientTest, GetByPrefixTakesEveryGoodResponseWhateverItsName) {
    replyWith(LR"({"responses":[
        {"name":"TOVA/1","status":true,"value":"x"},
        {"name":"elsewhere","status":true,"value":"y"},
        {"name":"TOVA/2","status":false},
        {"value":"nameless","status":true}]})");
    PropertyValueMap values{{L"TOVA/2", L"kept"}};
    EXPECT_TRUE(client.getPropertiesBySinglePrefix(L"TOVA/", values, timeout));
    EXPECT_EQ(values, (PropertyValueMap{{L"TOVA/1", L"x"}, {L"elsewhere", L"y"}, {L"TOVA/2", L"kept"}}));
    EXPECT_EQ(loggedTexts(),
              std::vector<std::wstring>{L"Failed to read settings property response name. Skipping"});
}

TEST_F(SettingsClientTest, AListReplyWithoutResponsesSucceedsWithNothingInIt) {
    replyWith(LR"({"other":1})");
    PropertyValueMap values;
    EXPECT_EQ(client.getProperties({L"a"}, values, timeout), (PropertyStatusMap{{L"a", false}}));
    EXPECT_TRUE(client.getPropertiesByPrefix({L"a"}, values, timeout));
    EXPECT_EQ(client.setProperties({{L"a", L"1"}}, timeout), (PropertyStatusMap{{L"a", false}}));
    EXPECT_EQ(client.removeProperties({L"a"}, timeout), (PropertyStatusMap{{L"a", false}}));
    EXPECT_EQ(client.removePropertiesByPrefix({L"a"}, timeout), (PropertyStatusMap{{L"a", false}}));
    EXPECT_FALSE(client.removePropertiesBySinglePrefix(L"a", timeout));
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(loggedTexts().empty());
}

TEST_F(SettingsClientTest, AnUnreadableResponseListFailsTheListForms) {
    for (const std::wstring data : {LR"({"responses":{"name":"a"}})", LR"({"responses":[{"name":"a"},3]})"}) {
        replyWith(data);
        PropertyValueMap values;
        EXPECT_EQ(client.getProperties({L"a"}, values, timeout), (PropertyStatusMap{{L"a", false}}));
        EXPECT_FALSE(client.getPropertiesByPrefix({L"a"}, values, timeout));
        EXPECT_EQ(client.setProperties({{L"a", L"1"}}, timeout), (PropertyStatusMap{{L"a", false}}));
        EXPECT_EQ(client.removeProperties({L"a"}, timeout), (PropertyStatusMap{{L"a", false}}));
        EXPECT_EQ(client.removePropertiesByPrefix({L"a"}, timeout), (PropertyStatusMap{{L"a", false}}));
        auto lines = LogCapture::install().take();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].text, L"Failed to set properties. Unable to parse responses.");
        EXPECT_EQ(lines[1].text, L"Failed to parse statuses from remove properties response.");
        EXPECT_EQ(lines[2].text, L"Failed to parse statuses from remove properties response.");
        for (const auto& line : lines)
            EXPECT_EQ(line.level, ETWLogging::LOG_LEVEL_ERROR);
    }
}

TEST_F(SettingsClientTest, AListReplyThatIsNotAcceptedLogsTheListTexts) {
    replyWith(Ostrel::REPLY_STATUS_TIMEOUT, L"");
    PropertyValueMap values;
    client.getProperties({L"a"}, values, timeout);
    client.setProperties({{L"a", L"1"}}, timeout);
    client.removeProperties({L"a"}, timeout);
    EXPECT_EQ(loggedTexts(),
              (std::vector<std::wstring>{
                  L"Property list request timed out. Returning.",
                  L"Property list request timed out. Returning.",
                  L"Failed to set properties. Unable to make request.",
                  L"Property list request timed out. Returning.",
                  L"Failed to parse remove properties response. Error code: MODULE_STATUS_SUCCESS(0)",
              }));
    replyWith(Ostrel::REPLY_STATUS_INVALID, L"");
    EXPECT_FALSE(client.getPropertiesByPrefix({L"a"}, values, timeout));
    replyWith(L"not json");
    client.removePropertiesByPrefix({L"a"}, timeout);
    EXPECT_EQ(loggedTexts(),
              (std::vector<std::wstring>{
                  L"Property list request failed with DATA_ERROR. Returning.",
                  L"Failed to parse settings manager response message. Returning.",
                  L"Failed to parse remove properties response. Error code: MODULE_STATUS_SUCCESS(0)",
              }));
}

// Every operation hands its own texts and name to the shared request step: each line names the routine
// that logs it.
TEST_F(SettingsClientTest, EachLineNamesTheOperationThatLogsIt) {
    using Lines = std::vector<std::pair<std::wstring, std::wstring>>;
    const std::wstring client_ = L"Ostrel::SettingsManagerClient::";
    const std::wstring refused = L"Error code: MODULE_STATUS_NO_SUBSCRIBERS(2147483662)";
    auto linesOf = [] {
        Lines lines;
        for (const auto& line : LogCapture::install().take())
            lines.emplace_back(line.function, line.text);
        return lines;
    };
    PropertyValueMap values;
    std::wstring value;

    refuseWith(MODULE_STATUS_NO_SUBSCRIBERS);
    client.getProperty(L"a", value, timeout);
    client.setProperty(L"a", L"1", timeout);
    client.removeProperty(L"a", timeout);
    client.getProperties({L"a"}, values, timeout);
    client.getPropertiesByPrefix({L"a"}, values, timeout);
    client.setProperties({{L"a", L"1"}}, timeout);
    client.removeProperties({L"a"}, timeout);
    client.removePropertiesByPrefix({L"a"}, timeout);
    EXPECT_EQ(linesOf(),
              (Lines{
                  {client_ + L"getProperty", L"Failed to make get property request. " + refused},
                  {client_ + L"Impl::setProperty", L"Failed to make set property request. " + refused},
                  {client_ + L"removeProperty", L"Failed to make remove property request. " + refused},
                  {client_ + L"getProperties", L"Failed to make get properties request. " + refused},
                  {client_ + L"getPropertiesByPrefix", L"Failed to make get properties request. " + refused},
                  {client_ + L"Impl::sendSetPropertiesRequest",
                   L"Failed to make set properties request. " + refused},
                  {client_ + L"Impl::setProperties", L"Failed to set properties. Unable to make request."},
                  {client_ + L"removeProperties", L"Failed to make remove properties request. " + refused},
                  {client_ + L"removePropertiesByPrefix",
                   L"Failed to make remove properties by prefix request. " + refused},
              }));

    replyWith(LR"({"name":"a","status":false})");
    client.setProperty(L"a", L"1", timeout);
    client.removeProperty(L"a", timeout);
    replyWith(Ostrel::REPLY_STATUS_TIMEOUT, L"");
    client.removeProperties({L"a"}, timeout);
    replyWith(LR"({"responses":[{"value":"1"},{"name":"x"},{"name":"a"}]})");
    client.getProperties({L"a"}, values, timeout);
    client.setProperties({{L"a", L"1"}}, timeout);
    client.removeProperties({L"a"}, timeout);
    client.removePropertiesByPrefix({L"a"}, timeout);
    replyWith(LR"({"responses":3})");
    client.setProperties({{L"a", L"1"}}, timeout);
    client.removePropertiesByPrefix({L"a"}, timeout);
    const std::wstring noName = L"Failed to read settings property response name.";
    const std::wstring noStatus = L"Failed to read settings manager response status. Property Name: ";
    EXPECT_EQ(
        linesOf(),
        (Lines{
            {client_ + L"Impl::setProperty", L"Settings Manager failed to set property value."},
            {client_ + L"removeProperty", L"Settings Manager failed to remove property."},
            {client_ + L"Impl::getSettingPropertyResponseList",
             L"Property list request timed out. Returning."},
            {client_ + L"removeProperties",
             L"Failed to parse remove properties response. Error code: MODULE_STATUS_SUCCESS(0)"},
            {client_ + L"getProperties", noName},
            {client_ + L"getProperties", L"Received an unexpected setting property. Name: x."},
            {client_ + L"Impl::getPropertyValue", L"Failed to read settings manager response status."},
            {client_ + L"Impl::setProperties", noName},
            {client_ + L"Impl::setProperties", L"Received unexpected setting property response. Name: x."},
            {client_ + L"Impl::setProperties", noStatus + L"a"},
            {client_ + L"removeProperties", noName},
            {client_ + L"removeProperties", L"Received unexpected setting property. Name: x."},
            {client_ + L"removeProperties", noStatus + L"a"},
            {client_ + L"removePropertiesByPrefix", noName},
            {client_ + L"removePropertiesByPrefix", noStatus + L"x"},
            {client_ + L"removePropertiesByPrefix", noStatus + L"a"},
            {client_ + L"Impl::setProperties", L"Failed to set properties. Unable to parse responses."},
            {client_ + L"removePropertiesByPrefix",
             L"Failed to parse statuses from remove properties response."},
        }));
}

TEST_F(SettingsClientTest, SetListsReportEachRequestedNameThatSucceeded) {
    replyWith(LR"({"responses":[
        {"name":"a","status":true},
        {"name":"b","status":false},
        {"name":"c"},
        {"name":"x","status":true},
        {"status":true}]})");
    PropertyValueMap request{{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}, {L"d", L"4"}};
    for (bool isVolatile : {false, true}) {
        PropertyStatusMap statuses = isVolatile ? client.setVolatileProperties(request, timeout)
                                                : client.setProperties(request, timeout);
        EXPECT_EQ(statuses, (PropertyStatusMap{{L"a", true}, {L"b", false}, {L"c", false}, {L"d", false}}));
        EXPECT_EQ(loggedTexts(), (std::vector<std::wstring>{
                                     L"Settings Manager failed to set property value. Property Name: b",
                                     L"Failed to read settings manager response status. Property Name: c",
                                     L"Received unexpected setting property response. Name: x.",
                                     L"Failed to read settings property response name.",
                                 }));
    }
}

TEST_F(SettingsClientTest, RemoveListsReportEachRequestedNameThatWasRemoved) {
    replyWith(LR"({"responses":[
        {"name":"a","status":true},
        {"name":"b","status":false},
        {"name":"c"},
        {"name":"x","status":true},
        {"status":true}]})");
    EXPECT_EQ(client.removeProperties({L"a", L"b", L"c", L"d"}, timeout),
              (PropertyStatusMap{{L"a", true}, {L"b", false}, {L"c", false}, {L"d", false}}));
    EXPECT_EQ(loggedTexts(), (std::vector<std::wstring>{
                                 L"Settings Manager failed to remove property. Property Name: b",
                                 L"Failed to read settings manager response status. Property Name: c",
                                 L"Received unexpected setting property. Name: x.",
                                 L"Failed to read settings property response name.",
                             }));
}

// A service may answer a prefix removal with the names of the properties it removed rather than with the
// prefix itself: that is still a successful removal of the prefix.
TEST_F(SettingsClientTest, APrefixRemovalAnsweredWithTheRemovedNamesSucceeds) {
    replyWith(LR"({"responses":[{"name":"session.1","status":true},{"name":"session.2","status":true}]})");
    EXPECT_EQ(client.removePropertiesByPrefix({L"session.", L"TOVA/"}, timeout),
              (PropertyStatusMap{
                  {L"session.", true}, {L"TOVA/", false}, {L"session.1", true}, {L"session.2", true}}));
    EXPECT_TRUE(client.removePropertiesBySinglePrefix(L"session.", timeout));
    EXPECT_TRUE(loggedTexts().empty());
}

struct PrefixRemovalCase {
    const char* label;
    std::wstring data;
    bool result;
};

TEST_F(SettingsClientTest, APrefixRemovalSucceedsOnlyWhenTheReplyShowsIt) {
    const std::vector<PrefixRemovalCase> cases = {
        {"the prefix itself reported", LR"({"responses":[{"name":"p.","status":true}]})", true},
        {"the prefix reported as failed", LR"({"responses":[{"name":"p.","status":false}]})", false},
        {"nothing reported", LR"({"responses":[]})", false},
        {"only names under another prefix", LR"({"responses":[{"name":"q.1","status":true}]})", false},
        {"one name under the prefix failed",
         LR"({"responses":[{"name":"p.1","status":true},{"name":"p.2","status":false}]})", false},
        {"a name under the prefix without status",
         LR"({"responses":[{"name":"p.1","status":true},{"name":"p.2"}]})", false},
        {"letter case differs", LR"({"responses":[{"name":"P.1","status":true}]})", false},
    };
    for (const PrefixRemovalCase& c : cases) {
        SCOPED_TRACE(c.label);
        replyWith(c.data);
        EXPECT_EQ(client.removePropertiesBySinglePrefix(L"p.", timeout), c.result);
    }
    LogCapture::install().take();
}

TEST_F(SettingsClientTest, APrefixRemovalReportsEveryRemovedNameWhateverItsPrefix) {
    replyWith(
        LR"({"responses":[{"name":"elsewhere","status":true},{"name":"p.2","status":false},{"status":true}]})");
    EXPECT_EQ(client.removePropertiesByPrefix({L"p."}, timeout),
              (PropertyStatusMap{{L"p.", false}, {L"elsewhere", true}}));
    EXPECT_EQ(loggedTexts(), (std::vector<std::wstring>{
                                 L"Settings Manager failed to remove property. Property Name: p.2",
                                 L"Failed to read settings property response name.",
                             }));
}

} // namespace
