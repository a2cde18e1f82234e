// The alert actor over a real bus client on the loopback bus: what an activation publishes, in which order,
// and where the walk over the actions stops.
#include "ActivationFixture.h"

#include "adaptor/AlertActor.h"

#include "foundation/Logging/LogLevels.h"
#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Dravik::UserInputList;
using ::testing::ElementsAre;
using tova::test::ActivationFixture;
using tova::test::LogCapture;
using tova::test::Published;

// A "publish" action; an empty idList text leaves the member out.
std::wstring publishAction(const std::wstring& messageName, const std::wstring& publisher,
                           const std::wstring& userData, const std::wstring& idList = L"") {
    std::wstring action = L"{\"type\":\"publish\",";
    if (!idList.empty())
        action += L"\"idList\":" + idList + L",";
    action += L"\"arguments\":{\"messageName\":\"" + messageName + L"\",\"userData\":\"" + userData +
              L"\",\"publisher\":\"" + publisher + L"\"}}";
    return action;
}

std::wstring withActions(const std::vector<std::wstring>& actions) {
    std::wstring text = L"{\"arguments\":\"clientid=7\",\"actions\":[";
    for (std::size_t i = 0; i < actions.size(); ++i)
        text += (i == 0 ? L"" : L",") + actions[i];
    return text + L"]}";
}

bool logged(unsigned level, const std::wstring& text, const std::wstring& function) {
    for (const auto& line : LogCapture::install().records())
        if (line.level == level && line.text == text && line.file == L"AlertActor" &&
            line.function == function)
            return true;
    return false;
}

class PerformActionsTest : public ActivationFixture {};

TEST_F(PerformActionsTest, TextThatIsNotJsonPublishesOnlyTheActivationMessage) {
    for (const std::wstring arguments :
         {L"", L"clientid=7&clicksrc=button", L"{\"actions\":[", L"{} trailing", L"[1,2]", L"\"text\""}) {
        SCOPED_TRACE(std::string(arguments.begin(), arguments.end()));
        forgetPublished();
        EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_UNSUCCESSFUL);
        EXPECT_THAT(published(), ElementsAre(activated(arguments)));
    }
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Failed to parse input for com activator. Returning",
                       L"Dravik::AlertActor::performActions"));
}

TEST_F(PerformActionsTest, ArgumentsWithoutUsableActionsPublishTheModulesActivationMessage) {
    const std::wstring cases[] = {
        L"{\"arguments\":\"clientid=7\"}",
        L"{\"actions\":[]}",
        L"{\"actions\":\"publish\"}",
        L"{\"actions\":{\"type\":\"publish\"}}",
        L"{\"actions\":[" + publishAction(L"app.clicked", L"App", L"x") + L",7]}",
    };
    for (const std::wstring& arguments : cases) {
        SCOPED_TRACE(std::string(arguments.begin(), arguments.end()));
        forgetPublished();
        EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_SUCCESS);
        EXPECT_THAT(published(), ElementsAre(activated(arguments), moduleActivated(arguments)));
    }
    EXPECT_TRUE(
        logged(ETWLogging::LOG_LEVEL_WARNING,
               L"Failed to get actions array. Publishing tova.activated with payload {\"actions\":[]}",
               L"Dravik::AlertActor::performActions"));
}

TEST_F(PerformActionsTest, ThePathWithoutActionsGivesThePublishResult) {
    bus.failNextPublish(MODULE_STATUS_UNSUCCESSFUL); // the activation message: its result is not looked at
    bus.failNextPublish(MODULE_STATUS_TIMEOUT);
    EXPECT_EQ(actor.performActions(L"{}", {}), MODULE_STATUS_TIMEOUT);
}

TEST_F(PerformActionsTest, PublishActionsRunInArrayOrderAfterTheActivationMessage) {
    const std::wstring arguments = withActions({publishAction(L"app.first", L"AppOne", L"one"),
                                                publishAction(L"app.second", L"AppTwo", L"{\\\"k\\\":2}")});

    EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_SUCCESS);

    EXPECT_THAT(published(), ElementsAre(activated(arguments), Published{L"app.first", L"AppOne", L"one"},
                                         Published{L"app.second", L"AppTwo", L"{\"k\":2}"}));
}

TEST_F(PerformActionsTest, AnEmptyPublisherGivesTheFactorysDefaultSource) {
    const std::wstring arguments = withActions({publishAction(L"app.clicked", L"", L"data")});

    EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_SUCCESS);

    ASSERT_FALSE(Ostrel::Message::defaultPublisher().empty());
    EXPECT_THAT(published(),
                ElementsAre(activated(arguments),
                            Published{L"app.clicked", Ostrel::Message::defaultPublisher(), L"data"}));
}

TEST_F(PerformActionsTest, AnIdListMatchesOnlyAWholeInputValue) {
    struct Case {
        const char* what;
        std::wstring idList;
        UserInputList inputs;
        bool applies;
    };
    const Case cases[] = {
        {"no idList", L"", {}, true},
        {"empty idList", L"[]", {}, true},
        {"value equal to an id", L"[\"reply\"]", {{L"box", L"reply"}}, true},
        {"one of several ids and inputs", L"[\"a\",\"snooze\"]", {{L"k1", L"x"}, {L"k2", L"snooze"}}, true},
        {"value in other letter case", L"[\"reply\"]", {{L"box", L"Reply"}}, false},
        {"value holding the id", L"[\"reply\"]", {{L"box", L"reply "}}, false},
        {"value a prefix of the id", L"[\"reply\"]", {{L"box", L"rep"}}, false},
        {"no inputs", L"[\"reply\"]", {}, false},
        {"only the key equal to the id", L"[\"reply\"]", {{L"reply", L"other"}}, false},
        {"strings before a non-string element", L"[\"reply\",3]", {{L"box", L"reply"}}, true},
        {"idList not an array", L"\"reply\"", {{L"box", L"reply"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetPublished();
        const std::wstring arguments = withActions({publishAction(L"app.clicked", L"App", L"d", c.idList)});

        EXPECT_EQ(actor.performActions(arguments, c.inputs), MODULE_STATUS_SUCCESS);

        if (c.applies)
            EXPECT_THAT(published(),
                        ElementsAre(activated(arguments), Published{L"app.clicked", L"App", L"d"}));
        else
            EXPECT_THAT(published(), ElementsAre(activated(arguments)));
    }
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"This argument not applicable for action.",
                       L"Dravik::AlertActor::performActions"));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"Actions doesn't have input ids.",
                       L"Dravik::AlertActor::performActions"));
}

TEST_F(PerformActionsTest, OnlyTheActionsWhoseIdsMatchRun) {
    const std::wstring arguments = withActions({publishAction(L"app.yes", L"App", L"1", L"[\"yes\"]"),
                                                publishAction(L"app.no", L"App", L"2", L"[\"no\"]"),
                                                publishAction(L"app.always", L"App", L"3")});

    EXPECT_EQ(actor.performActions(arguments, {{L"choice", L"no"}}), MODULE_STATUS_SUCCESS);

    EXPECT_THAT(published(), ElementsAre(activated(arguments), Published{L"app.no", L"App", L"2"},
                                         Published{L"app.always", L"App", L"3"}));
}

TEST_F(PerformActionsTest, AFailingActionStopsTheWalkAndKeepsWhatRanBefore) {
    const std::wstring first = publishAction(L"app.first", L"App", L"1");
    const std::wstring last = publishAction(L"app.last", L"App", L"2");
    struct Case {
        const char* what;
        std::wstring action;
        unsigned level;
        std::wstring logLine;
    };
    const Case cases[] = {
        {"unknown type", L"{\"type\":\"frobnicate\",\"arguments\":{}}", ETWLogging::LOG_LEVEL_WARNING,
         L"No action handler for action type frobnicate."},
        {"type in other letter case", L"{\"type\":\"Publish\",\"arguments\":{}}",
         ETWLogging::LOG_LEVEL_WARNING, L"No action handler for action type Publish."},
        {"no type", L"{\"arguments\":{}}", ETWLogging::LOG_LEVEL_ERROR,
         L"Failed to get actionType from {\"arguments\":{}}. Returning"},
        {"arguments not an object", L"{\"type\":\"publish\",\"arguments\":\"x\"}",
         ETWLogging::LOG_LEVEL_ERROR,
         L"Failed to get message argument object from {\"type\":\"publish\",\"arguments\":\"x\"} . "
         L"Returning"},
        {"userData an object",
         L"{\"type\":\"publish\",\"arguments\":{\"messageName\":\"m\",\"userData\":{},\"publisher\":\"p\"}}",
         ETWLogging::LOG_LEVEL_ERROR, L"Failed to perform action publish."},
        {"no publisher", L"{\"type\":\"publish\",\"arguments\":{\"messageName\":\"m\",\"userData\":\"u\"}}",
         ETWLogging::LOG_LEVEL_ERROR, L"Failed to perform action publish."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetPublished();
        LogCapture::install().take();
        const std::wstring arguments = withActions({first, c.action, last});

        EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_UNSUCCESSFUL);

        EXPECT_THAT(published(), ElementsAre(activated(arguments), Published{L"app.first", L"App", L"1"}));
        EXPECT_TRUE(logged(c.level, c.logLine, L"Dravik::AlertActor::performActions"));
    }
}

TEST_F(PerformActionsTest, ThePublishHandlerNamesTheMemberItMisses) {
    struct Case {
        std::wstring arguments;
        std::wstring logLine;
    };
    const Case cases[] = {
        {L"not json", L"Failed to get messageName from not json. Returning"},
        {L"{\"userData\":\"u\",\"publisher\":\"p\"}",
         L"Failed to get messageName from {\"userData\":\"u\",\"publisher\":\"p\"}. Returning"},
        {L"{\"messageName\":\"m\",\"userData\":5,\"publisher\":\"p\"}",
         L"Failed to get userData from {\"messageName\":\"m\",\"userData\":5,\"publisher\":\"p\"}. "
         L"Returning"},
        {L"{\"messageName\":\"m\",\"userData\":\"u\"}",
         L"Failed to get Publisher from {\"messageName\":\"m\",\"userData\":\"u\"}. Returning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
        EXPECT_EQ(actor.publishMessage(c.arguments), MODULE_STATUS_UNSUCCESSFUL);
        EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, c.logLine, L"Dravik::AlertActor::publishMessage"));
    }
    EXPECT_TRUE(published().empty());
}

TEST_F(PerformActionsTest, AFailedPublishFailsThePublishAction) {
    const std::wstring arguments =
        withActions({publishAction(L"app.first", L"App", L"1"), publishAction(L"app.second", L"App", L"2")});
    bus.failNextPublish(MODULE_STATUS_SUCCESS);           // the activation message goes through
    bus.failNextPublish(MODULE_STATUS_INVALID_PARAMETER); // the first action's message is refused

    EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_UNSUCCESSFUL);

    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Failed to perform action publish.",
                       L"Dravik::AlertActor::performActions"));
    std::vector<std::wstring> names;
    for (const Published& message : published())
        names.push_back(message.name);
    EXPECT_THAT(names, ElementsAre(L"TovaModule.Toast.Activated", L"app.first")); // app.second never tried
}

TEST_F(PerformActionsTest, DeeplyNestedArgumentsAreRefusedAfterTheActivationMessage) {
    const std::size_t depth = 100000;
    const std::wstring arguments =
        L"{\"actions\":" + std::wstring(depth, L'[') + std::wstring(depth, L']') + L"}";

    EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_UNSUCCESSFUL);

    EXPECT_THAT(published(), ElementsAre(activated(arguments)));
}

TEST_F(PerformActionsTest, ActionsJustInsideTheDepthLimitStillRun) {
    // Root object, "actions" array, action object, "arguments" object, then a userData-free nest inside an
    // unrelated member of the action: 512 levels in all.
    const std::size_t nest = 512 - 3;
    const std::wstring action =
        L"{\"type\":\"publish\",\"extra\":" + std::wstring(nest, L'[') + std::wstring(nest, L']') +
        L",\"arguments\":{\"messageName\":\"m\",\"userData\":\"u\",\"publisher\":\"p\"}}";
    const std::wstring arguments = withActions({action});

    EXPECT_EQ(actor.performActions(arguments, {}), MODULE_STATUS_SUCCESS);

    EXPECT_THAT(published(), ElementsAre(activated(arguments), Published{L"m", L"p", L"u"}));
}

} // namespace
