// The single-property requests: their exact texts, and the checks of their replies in order.
#include "SettingsFakes.h"

#include "messaging/message/Message.h"

#include "foundation/Logging/LogLevels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ostrel::Message;
using tova::test::LogCapture;
using tova::test::SettingsClientTest;

// Five thousand milliseconds, passed wherever the time-out value itself is not under test.
constexpr std::uint64_t fiveSeconds = 5000;

// The four requests differ in kind and time-out; sent holds them in the order the fake bus
// received them, and only these outgoing requests are checked, not the calls' results.
TEST_F(SettingsClientTest, EachSingleRequestHasItsNameMembersInOrderAndTheCallersTimeOut) {
    std::wstring value;
    client.getProperty(L"AppUserModelId", value, fiveSeconds);
    client.setProperty(L"productid", L"pyx", 7);
    // A volatile set goes out under the same message name as setProperty and differs only in
    // "volatile":true; a time-out of 0 is passed on unchanged.
    client.setVolatileProperty(L"TOVA/1/Hit.Label.3", L"1", 0);
    // UINT64_MAX is also carried as given, so the request holds the caller's time-out with nothing
    // added to it.
    client.removeProperty(L"session.42", UINT64_MAX);

    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].name, L"SETTINGS_MANAGER_GET_PROPERTY");
    // The body has no spaces and a fixed member order: name, then value, then volatile.
    EXPECT_EQ(sent[0].data, LR"({"name":"AppUserModelId"})");
    EXPECT_EQ(sent[0].timeoutMs, fiveSeconds);
    EXPECT_EQ(sent[1].name, L"SETTINGS_MANAGER_SET_PROPERTY");
    EXPECT_EQ(sent[1].data, LR"({"name":"productid","value":"pyx","volatile":false})");
    EXPECT_EQ(sent[1].timeoutMs, 7u);
    EXPECT_EQ(sent[2].name, L"SETTINGS_MANAGER_SET_PROPERTY");
    EXPECT_EQ(sent[2].data, LR"({"name":"TOVA/1/Hit.Label.3","value":"1","volatile":true})");
    EXPECT_EQ(sent[2].timeoutMs, 0u);
    EXPECT_EQ(sent[3].name, L"SETTINGS_MANAGER_REMOVE_PROPERTY");
    EXPECT_EQ(sent[3].data, LR"({"name":"session.42"})");
    EXPECT_EQ(sent[3].timeoutMs, UINT64_MAX);
    // The empty publisher becomes this program's file name.
    for (const auto& request : sent)
        EXPECT_EQ(request.publisher, Message::defaultPublisher());
}

TEST_F(SettingsClientTest, NamesAndValuesAreCarriedAsJsonStrings) {
    // Quote, backslash and newline are written as JSON string escapes, and a value that itself
    // looks like JSON is still sent as one string, not as a nested object.
    client.setProperty(L"a\"b\\c", L"{\"x\":1}\n", fiveSeconds);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, LR"({"name":"a\"b\\c","value":"{\"x\":1}\n","volatile":false})");
}

// A reply with the matching name, status true and a string value gives that value and logs
// nothing.
TEST_F(SettingsClientTest, AGoodGetReplyGivesTheValue) {
    replyWith(LR"({"name":"AppUserModelId","status":true,"value":"Pyx.App"})");
    std::wstring value = L"old";
    EXPECT_TRUE(client.getProperty(L"AppUserModelId", value, fiveSeconds));
    EXPECT_EQ(value, L"Pyx.App");
    EXPECT_TRUE(loggedTexts().empty());
}

// A get reply that fails one check: the call is false, the output keeps its content, and only the first
// failing check logs (request, reply status, parse, name, status, value).
struct GetReplyCase {
    // Shown by SCOPED_TRACE, so a failing case can be told apart in the loop.
    const char* label;
    // The reply status the fake reports for the request; only the SUCCESS cases reach the body
    // checks.
    Ostrel::ReplyStatus status;
    std::wstring data;
    // The exact log texts expected; empty where the failure is silent.
    std::vector<std::wstring> logged;
};

// Several cases break more than one check, and only the earliest logs; "name differs in case, no
// status either" logs the name mismatch alone, so names are compared case-sensitively and before
// status, while "status false" logs nothing at all.
TEST_F(SettingsClientTest, AGetReplyIsCheckedStepByStep) {
    const std::vector<GetReplyCase> cases = {
        {"time-out", Ostrel::REPLY_STATUS_TIMEOUT, L"", {L"Property request timed out. Returning."}},
        {"invalid",
         Ostrel::REPLY_STATUS_INVALID,
         L"",
         {L"Property request failed with DATA_ERROR. Returning."}},
        {"still pending",
         Ostrel::REPLY_STATUS_PENDING,
         L"",
         {L"Property request failed on wait() with unknown error."}},
        {"not JSON, no name either",
         Ostrel::REPLY_STATUS_SUCCESS,
         L"status",
         {L"Failed to parse settings manager response message. Returning."}},
        {"a JSON array",
         Ostrel::REPLY_STATUS_SUCCESS,
         L"[1]",
         {L"Failed to parse settings manager response message. Returning."}},
        {"no name",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"status":true,"value":"v"})",
         {L"Failed to read settings manager response property name."}},
        {"name not a string",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"name":1,"status":true,"value":"v"})",
         {L"Failed to read settings manager response property name."}},
        {"name differs in case, no status either",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"name":"appusermodelid"})",
         {L"Response property name (appusermodelid) does not match expected property name "
          L"(AppUserModelId)."}},
        {"no status, no value",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"name":"AppUserModelId"})",
         {L"Failed to read settings manager response status."}},
        {"status a string",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"name":"AppUserModelId","status":"true","value":"v"})",
         {L"Failed to read settings manager response status."}},
        {"status false",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"name":"AppUserModelId","status":false,"value":"v"})",
         {}},
        {"no value",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"name":"AppUserModelId","status":true})",
         {L"Failed to read settings manager response value."}},
        {"value a number",
         Ostrel::REPLY_STATUS_SUCCESS,
         LR"({"name":"AppUserModelId","status":true,"value":5})",
         {L"Failed to read settings manager response value."}},
    };
    for (const GetReplyCase& c : cases) {
        SCOPED_TRACE(c.label);
        replyWith(c.status, c.data);
        std::wstring value = L"old";
        // Every case must give false and leave the caller's "old" in place, whatever check it
        // failed.
        EXPECT_FALSE(client.getProperty(L"AppUserModelId", value, fiveSeconds));
        EXPECT_EQ(value, L"old");
        auto lines = LogCapture::install().take();
        std::vector<std::wstring> texts;
        for (const auto& line : lines) {
            texts.push_back(line.text);
            // Each line must be a warning tagged with the file name SettingsManagerClient.
            EXPECT_EQ(line.level, ETWLogging::LOG_LEVEL_WARNING);
            EXPECT_EQ(line.file, L"SettingsManagerClient");
        }
        // The whole list is compared, so an extra line from a later check also fails the case.
        EXPECT_EQ(texts, c.logged);
    }
}

// Three failures at three layers: the name mismatch is logged by verifyPropertyName, the reply
// time-out by getSettingPropertyResponse, and the refused request by getProperty itself.
TEST_F(SettingsClientTest, EachCheckLogsUnderTheRoutineThatMakesIt) {
    replyWith(LR"({"name":"Other","status":true,"value":"v"})");
    std::wstring value;
    client.getProperty(L"Name", value, fiveSeconds);
    replyWith(Ostrel::REPLY_STATUS_TIMEOUT, L"");
    client.getProperty(L"Name", value, fiveSeconds);
    refuseWith(MODULE_STATUS_NO_SUBSCRIBERS);
    client.getProperty(L"Name", value, fiveSeconds);

    auto lines = LogCapture::install().take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].function, L"Ostrel::SettingsManagerClient::Impl::verifyPropertyName");
    EXPECT_EQ(lines[1].function, L"Ostrel::SettingsManagerClient::Impl::getSettingPropertyResponse");
    EXPECT_EQ(lines[2].function, L"Ostrel::SettingsManagerClient::getProperty");
}

struct SetReplyCase {
    const char* label;
    std::wstring data;
    bool result;
    std::vector<std::wstring> logged;
};

// setProperty and setVolatileProperty run against the same reply; "productId" against "productid"
// fails the case-sensitive name check, and a false status logs a failure to set.
TEST_F(SettingsClientTest, ASetReplyIsCheckedByNameThenStatus) {
    const std::vector<SetReplyCase> cases = {
        {"success", LR"({"name":"productid","status":true})", true, {}},
        {"other name",
         LR"({"name":"productId","status":true})",
         false,
         {L"Response property name (productId) does not match expected property name (productid)."}},
        {"no status",
         LR"({"name":"productid"})",
         false,
         {L"Failed to read settings manager response status."}},
        {"status false",
         LR"({"name":"productid","status":false})",
         false,
         {L"Settings Manager failed to set property value."}},
    };
    for (const SetReplyCase& c : cases) {
        SCOPED_TRACE(c.label);
        replyWith(c.data);
        EXPECT_EQ(client.setProperty(L"productid", L"pyx", fiveSeconds), c.result);
        EXPECT_EQ(client.setVolatileProperty(L"productid", L"pyx", fiveSeconds), c.result);
        // Both calls log the same lines, so the expected list is the case's list followed by
        // itself.
        std::vector<std::wstring> twice = c.logged;
        twice.insert(twice.end(), c.logged.begin(), c.logged.end());
        EXPECT_EQ(loggedTexts(), twice);
    }
}

// A remove reply is checked in the same order, name before status: a reply with no name logs only
// the name failure.
TEST_F(SettingsClientTest, ARemoveReplyIsCheckedByNameThenStatus) {
    const std::vector<SetReplyCase> cases = {
        {"success", LR"({"name":"session.42","status":true})", true, {}},
        {"no name",
         LR"({"status":true})",
         false,
         {L"Failed to read settings manager response property name."}},
        {"no status",
         LR"({"name":"session.42"})",
         false,
         {L"Failed to read settings manager response status."}},
        {"status false",
         LR"({"name":"session.42","status":false})",
         false,
         {L"Settings Manager failed to remove property."}},
    };
    for (const SetReplyCase& c : cases) {
        SCOPED_TRACE(c.label);
        replyWith(c.data);
        EXPECT_EQ(client.removeProperty(L"session.42", fiveSeconds), c.result);
        EXPECT_EQ(loggedTexts(), c.logged);
    }
    // A timed-out remove logs the same text as a timed-out get.
    replyWith(Ostrel::REPLY_STATUS_TIMEOUT, L"");
    EXPECT_FALSE(client.removeProperty(L"session.42", fiveSeconds));
    EXPECT_EQ(loggedTexts(), std::vector<std::wstring>{L"Property request timed out. Returning."});
}

// With the bus refusing, every operation fails without touching the outputs: single calls give
// false, getPropertiesByPrefix gives false, and the list operations map each name to false.
TEST_F(SettingsClientTest, ARefusedRequestNamesTheBusStatusForEachOperation) {
    refuseWith(MODULE_STATUS_NO_SUBSCRIBERS);
    std::wstring value = L"old";
    Ostrel::PropertyValueMap values;
    EXPECT_FALSE(client.getProperty(L"a", value, fiveSeconds));
    EXPECT_FALSE(client.setProperty(L"a", L"b", fiveSeconds));
    EXPECT_FALSE(client.removeProperty(L"a", fiveSeconds));
    EXPECT_EQ(client.getProperties({L"a"}, values, fiveSeconds), (Ostrel::PropertyStatusMap{{L"a", false}}));
    EXPECT_FALSE(client.getPropertiesByPrefix({L"a"}, values, fiveSeconds));
    EXPECT_EQ(client.setProperties({{L"a", L"b"}}, fiveSeconds), (Ostrel::PropertyStatusMap{{L"a", false}}));
    EXPECT_EQ(client.removeProperties({L"a"}, fiveSeconds), (Ostrel::PropertyStatusMap{{L"a", false}}));
    EXPECT_EQ(client.removePropertiesByPrefix({L"a"}, fiveSeconds),
              (Ostrel::PropertyStatusMap{{L"a", false}}));
    EXPECT_EQ(value, L"old");
    EXPECT_TRUE(values.empty());

    // The error text gives the status by name followed by its number in parentheses.
    const std::wstring code = L"Error code: MODULE_STATUS_NO_SUBSCRIBERS(2147483662)";
    // getProperties and getPropertiesByPrefix share one text, and setProperties logs a second line
    // after its refusal, so eight calls give nine lines.
    EXPECT_EQ(loggedTexts(), (std::vector<std::wstring>{
                                 L"Failed to make get property request. " + code,
                                 L"Failed to make set property request. " + code,
                                 L"Failed to make remove property request. " + code,
                                 L"Failed to make get properties request. " + code,
                                 L"Failed to make get properties request. " + code,
                                 L"Failed to make set properties request. " + code,
                                 L"Failed to set properties. Unable to make request.",
                                 L"Failed to make remove properties request. " + code,
                                 L"Failed to make remove properties by prefix request. " + code,
                             }));
}

// ON_CALL replaces the fake's default: the bus accepts the request yet hands out no reply, and the
// get fails with the same wait() error as a pending reply.
TEST_F(SettingsClientTest, ABusThatTakesTheRequestButHandsOutNoReplyFailsTheCall) {
    ON_CALL(*bus, request).WillByDefault(::testing::Return(MODULE_STATUS_SUCCESS));
    std::wstring value = L"old";
    EXPECT_FALSE(client.getProperty(L"a", value, fiveSeconds));
    EXPECT_EQ(value, L"old");
    EXPECT_EQ(loggedTexts(),
              std::vector<std::wstring>{L"Property request failed on wait() with unknown error."});
}

} // namespace
