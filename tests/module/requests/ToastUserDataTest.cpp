// Reading a toast request into the toast user data.
#include "module/Common/ToastUserData.h"
#include "module/Common/ToastManager.h"

#include "logging/LogCapture.h"
#include "messaging/message/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Ostrel::ToastActionList;
using Ostrel::ToastManager;
using Ostrel::ToastUserData;
using tova::test::LogRecord;

// Members as (name, JSON value) in the order written.
using Members = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring objectText(const Members& members) {
    std::wstring text = L"{";
    for (const auto& [name, value] : members)
        text += (text.size() > 1 ? L"," : L"") + (L"\"" + name + L"\":" + value);
    return text + L"}";
}

void erase(Members& members, const std::wstring& name) {
    std::erase_if(members, [&](const auto& member) { return member.first == name; });
}

void set(Members& members, const std::wstring& name, const std::wstring& value) {
    erase(members, name);
    members.emplace_back(name, value);
}

// A valid request; tests take members away or change them.
struct Request {
    Members viewerPayload{
        {L"xml", LR"("<toast launch='{\"arguments\":\"clientid=42&amp;clicksrc=tile\"}'><visual/></toast>")"},
        {L"target_product", LR"("product-1")"},
        {L"tag", LR"("tag-1")"},
        {L"id", LR"("alert-1")"},
        {L"instanceId", LR"("instance-1")"},
        {L"group", LR"("group-1")"},
        {L"suppressed", L"true"},
        {L"expiration_in_seconds", L"-1"},
    };
    Members tracking{
        {L"Pyx.Session.ID", LR"("session-1")"},  {L"Cohort.Id", L"7"},
        {L"Pyx.Target.Segment.ID", L"9"},        {L"Pyx.Message.ID", LR"("message-1")"},
        {L"Pyx.Message.Name", LR"("Campaign")"}, {L"Extra.Member", LR"("kept")"},
    };
    Members top{
        {L"viewer_type", LR"("windows-action-center")"},
        {L"dismissalactions", LR"([{"messageName":"dismissed","payload":"d"}])"},
        {L"timeoutactions", LR"([{"messageName":"timedout","payload":"t"}])"},
    };

    // Removes the member wherever it is.
    Request& without(const std::wstring& name) {
        erase(viewerPayload, name);
        erase(tracking, name);
        erase(top, name);
        return *this;
    }

    std::wstring text() const {
        Members members = top;
        members.emplace_back(L"viewer_payload", objectText(viewerPayload));
        members.emplace_back(L"tracking", objectText(tracking));
        return objectText(members);
    }
};

class ToastUserDataTest : public ::testing::Test {
protected:
    void SetUp() override { capture().take(); }

    static tova::test::LogCapture& capture() { return tova::test::LogCapture::install(); }

    bool read(const std::wstring& data) {
        return ToastManager::getUserData(
            Ostrel::Message::create(L"messaging.message.processed", L"Test", data), userData);
    }

    static std::vector<std::wstring> textsAt(const std::vector<LogRecord>& lines, unsigned level) {
        std::vector<std::wstring> texts;
        for (const LogRecord& line : lines)
            if (line.level == level)
                texts.push_back(line.text);
        return texts;
    }

    ToastUserData userData;
};

TEST(ToastUserData, StartsWithTheDefaults) {
    const ToastUserData data;
    EXPECT_TRUE(data.tag.empty());
    EXPECT_TRUE(data.group.empty());
    EXPECT_TRUE(data.product.empty());
    EXPECT_TRUE(data.xml.empty());
    EXPECT_FALSE(data.suppressed);
    EXPECT_TRUE(data.viewerType.empty());
    EXPECT_TRUE(data.sessionId.empty());
    EXPECT_EQ(data.cohortId, 0);
    EXPECT_EQ(data.segmentId, 0);
    EXPECT_EQ(data.clientId, L"NA");
    EXPECT_EQ(data.clickSource, L"NA");
    EXPECT_EQ(data.messageId, L"NA");
    EXPECT_EQ(data.messageName, L"NA");
    EXPECT_EQ(data.expiration, 0);
    EXPECT_TRUE(data.alertId.empty());
    EXPECT_TRUE(data.instanceId.empty());
    EXPECT_TRUE(data.dismissalActions.empty());
    EXPECT_TRUE(data.timeoutActions.empty());
}

TEST_F(ToastUserDataTest, ReadsACompleteRequest) {
    ASSERT_TRUE(read(Request().text()));
    EXPECT_EQ(userData.xml,
              LR"(<toast launch='{"arguments":"clientid=42&amp;clicksrc=tile"}'><visual/></toast>)");
    EXPECT_EQ(userData.product, L"product-1");
    EXPECT_EQ(userData.tag, L"tag-1");
    EXPECT_EQ(userData.alertId, L"alert-1");
    EXPECT_EQ(userData.instanceId, L"instance-1");
    EXPECT_EQ(userData.group, L"group-1");
    EXPECT_TRUE(userData.suppressed);
    EXPECT_EQ(userData.viewerType, L"windows-action-center");
    EXPECT_EQ(userData.sessionId, L"session-1");
    EXPECT_EQ(userData.cohortId, 7);
    EXPECT_EQ(userData.segmentId, 9);
    EXPECT_EQ(userData.messageId, L"message-1");
    EXPECT_EQ(userData.messageName, L"Campaign");
    EXPECT_EQ(userData.clientId, L"42");
    EXPECT_EQ(userData.clickSource, L"tile");
    EXPECT_EQ(userData.expiration, -1);
    EXPECT_EQ(userData.dismissalActions, (ToastActionList{{L"dismissed", L"d"}}));
    EXPECT_EQ(userData.timeoutActions, (ToastActionList{{L"timedout", L"t"}}));

    const auto lines = capture().take();
    EXPECT_TRUE(textsAt(lines, ETWLogging::LOG_LEVEL_ERROR).empty());
    EXPECT_TRUE(textsAt(lines, ETWLogging::LOG_LEVEL_WARNING).empty());
}

// The required members in the order they are read, with the line logged when each is the first missing.
const std::pair<const wchar_t*, const wchar_t*> requiredInOrder[] = {
    {L"xml", L"unable to parse XML string from message data. Returning"},
    {L"target_product", L"unable to parse productid from message data. Returning"},
    {L"tag", L"unable to parse tag from message data. Returning"},
    {L"group", L"unable to parse group from message data. Returning"},
    {L"suppressed", L"unable to parse isSuppressed from message data. Returning"},
    {L"viewer_type", L"unable to parse viewertype from message data. Returning"},
    {L"Pyx.Session.ID", L"unable to parse sessionid from message data. Returning"},
};

TEST_F(ToastUserDataTest, TheFirstMissingRequiredMemberEndsTheReading) {
    const std::size_t count = std::size(requiredInOrder);
    for (std::size_t first = 0; first < count; ++first) {
        // This member and every one read after it are missing: only this one is reported.
        Request request;
        for (std::size_t i = first; i < count; ++i)
            request.without(requiredInOrder[i].first);
        userData = ToastUserData();
        EXPECT_FALSE(read(request.text())) << requiredInOrder[first].first;
        const auto lines = capture().take();
        EXPECT_EQ(textsAt(lines, ETWLogging::LOG_LEVEL_ERROR),
                  std::vector<std::wstring>{requiredInOrder[first].second})
            << requiredInOrder[first].first;
        EXPECT_TRUE(textsAt(lines, ETWLogging::LOG_LEVEL_WARNING).empty()) << requiredInOrder[first].first;
        // Nothing after the failure is read.
        EXPECT_EQ(userData.clientId, L"NA");
        EXPECT_EQ(userData.expiration, 0);
    }
}

TEST_F(ToastUserDataTest, LogLinesNameTheManagerAndTheReadingFunction) {
    EXPECT_FALSE(read(Request().without(L"tag").text()));
    const auto lines = capture().take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].file, L"ToastManager");
    EXPECT_EQ(lines[0].function, L"Ostrel::ToastManager::getUserData");
}

TEST_F(ToastUserDataTest, AFailureKeepsWhatWasReadBefore) {
    EXPECT_FALSE(read(Request().without(L"viewer_type").text()));
    EXPECT_EQ(userData.tag, L"tag-1");
    EXPECT_EQ(userData.group, L"group-1");
    EXPECT_TRUE(userData.suppressed);
    EXPECT_TRUE(userData.sessionId.empty());
}

TEST_F(ToastUserDataTest, MissingAlertIdsAreLoggedButTheRequestIsRead) {
    EXPECT_TRUE(read(Request().without(L"id").without(L"instanceId").text()));
    EXPECT_TRUE(userData.alertId.empty());
    EXPECT_TRUE(userData.instanceId.empty());
    EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_ERROR),
              (std::vector<std::wstring>{L"unable to parse id from message data. Returning",
                                         L"unable to parse instanceId from message data. Returning"}));
}

TEST_F(ToastUserDataTest, AlertIdsAreReadBetweenTagAndGroup) {
    // A missing tag stops before the ids are looked at; a missing group after.
    EXPECT_FALSE(read(Request().without(L"id").without(L"tag").text()));
    EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_ERROR),
              std::vector<std::wstring>{L"unable to parse tag from message data. Returning"});
    EXPECT_FALSE(read(Request().without(L"id").without(L"group").text()));
    EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_ERROR),
              (std::vector<std::wstring>{L"unable to parse id from message data. Returning",
                                         L"unable to parse group from message data. Returning"}));
}

TEST_F(ToastUserDataTest, RequiredMembersOfAnotherTypeFail) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"suppressed", LR"("true")"}, {L"suppressed", L"1"}, {L"tag", L"5"}, {L"xml", L"{}"}};
    for (const auto& [name, value] : cases) {
        Request request;
        set(request.viewerPayload, name, value);
        EXPECT_FALSE(read(request.text())) << name << " = " << value;
    }
    Request request;
    set(request.top, L"viewer_type", L"null");
    EXPECT_FALSE(read(request.text()));
    Request session;
    set(session.tracking, L"Pyx.Session.ID", L"12");
    EXPECT_FALSE(read(session.text()));
}

TEST_F(ToastUserDataTest, AMissingExpirationIsMinusTwo) {
    const std::wstring warning =
        L"unable to parse optional parameter expirationTime from message data. Returning";
    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), LR"("60")", L"1.5", L"4294967296"}) {
        Request request;
        if (value == nullptr)
            request.without(L"expiration_in_seconds");
        else
            set(request.viewerPayload, L"expiration_in_seconds", value);
        userData = ToastUserData();
        EXPECT_TRUE(read(request.text()));
        EXPECT_EQ(userData.expiration, -2);
        EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_WARNING),
                  std::vector<std::wstring>{warning});
    }
    Request sixty;
    set(sixty.viewerPayload, L"expiration_in_seconds", L"60");
    EXPECT_TRUE(read(sixty.text()));
    EXPECT_EQ(userData.expiration, 60);
}

TEST_F(ToastUserDataTest, MissingTrackingMembersKeepTheirDefaults) {
    Request request;
    request.tracking = {{L"Pyx.Session.ID", LR"("session-1")"}};
    ASSERT_TRUE(read(request.text()));
    EXPECT_EQ(userData.cohortId, 0);
    EXPECT_EQ(userData.segmentId, 0);
    EXPECT_EQ(userData.messageId, L"NA");
    EXPECT_EQ(userData.messageName, L"NA");
    EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_WARNING),
              (std::vector<std::wstring>{L"unable to parse cohortId from message data. Returning",
                                         L"unable to parse segmentId from message data. Returning",
                                         L"unable to parse messageID from message data. Returning",
                                         L"unable to parse messageName from message data. Returning"}));

    // Of another type they are not read either.
    Request wrong;
    set(wrong.tracking, L"Cohort.Id", LR"("7")");
    set(wrong.tracking, L"Pyx.Message.ID", L"5");
    userData = ToastUserData();
    ASSERT_TRUE(read(wrong.text()));
    EXPECT_EQ(userData.cohortId, 0);
    EXPECT_EQ(userData.segmentId, 9);
    EXPECT_EQ(userData.messageId, L"NA");
}

TEST_F(ToastUserDataTest, XmlWithoutLaunchArgumentsIsStillRead) {
    Request request;
    set(request.viewerPayload, L"xml", LR"("<toast><visual/></toast>")");
    ASSERT_TRUE(read(request.text()));
    EXPECT_EQ(userData.clientId, L"NA");
    EXPECT_EQ(userData.clickSource, L"NA");
    EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_WARNING),
              std::vector<std::wstring>{L"Unable to get the Pyx data for clientId and clickSrc"});
}

TEST_F(ToastUserDataTest, FaultyActionEntriesAreKeptAndLogged) {
    Request request;
    set(request.top, L"dismissalactions", LR"([{"messageName":"dismissed","payload":{"a":1}}])");
    set(request.top, L"timeoutactions", LR"([{"payload":"t"}])");
    ASSERT_TRUE(read(request.text()));
    EXPECT_EQ(userData.dismissalActions, (ToastActionList{{L"dismissed", L""}}));
    EXPECT_EQ(userData.timeoutActions, (ToastActionList{{L"", L"t"}}));
    EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_WARNING),
              (std::vector<std::wstring>{L"unable to parse alertDismissalMsg from message data.",
                                         L"unable to parse alertDismissalMsg from message data."}));
}

TEST_F(ToastUserDataTest, RequestsWithoutActionListsAreRead) {
    ASSERT_TRUE(read(Request().without(L"dismissalactions").without(L"timeoutactions").text()));
    EXPECT_TRUE(userData.dismissalActions.empty());
    EXPECT_TRUE(userData.timeoutActions.empty());
    EXPECT_TRUE(textsAt(capture().take(), ETWLogging::LOG_LEVEL_WARNING).empty());
}

TEST_F(ToastUserDataTest, NoMessageOrUnreadableData) {
    EXPECT_FALSE(ToastManager::getUserData(nullptr, userData));
    EXPECT_TRUE(capture().take().empty());

    for (const wchar_t* data : {L"", L"not json", L"[1,2]"}) {
        EXPECT_FALSE(read(data)) << data;
        EXPECT_EQ(textsAt(capture().take(), ETWLogging::LOG_LEVEL_ERROR),
                  std::vector<std::wstring>{L"unable to parse message data. Returning"})
            << data;
    }
}

} // namespace
