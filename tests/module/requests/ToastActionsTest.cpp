// The dismissal and time-out action lists of a toast request.
#include "module/Common/ToastManager.h"

#include "messaging/json/JSONParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Ostrel::JSONParser;
using Ostrel::ToastActionList;
using Ostrel::ToastManager;

struct ActionCase {
    const wchar_t* why;
    const wchar_t* list; // the JSON value of the list member; null leaves the member out
    bool result;
    ToastActionList expected;
};

using Reader = bool (*)(const JSONParser&, ToastActionList&);

struct ListKind {
    const wchar_t* key;
    const wchar_t* otherKey;
    Reader read;
};

const ListKind kinds[] = {{L"dismissalactions", L"timeoutactions", &ToastManager::getDismissalActions},
                          {L"timeoutactions", L"dismissalactions", &ToastManager::getTimeoutActions}};

const ActionCase cases[] = {
    {L"missing list", nullptr, true, {}},
    {L"empty list", L"[]", true, {}},
    {L"not an array", LR"({"messageName":"m","payload":"p"})", true, {}},
    {L"two entries in order",
     LR"([{"messageName":"m1","payload":"p1"},{"payload":"p2","messageName":"m2","x":1}])",
     true,
     {{L"m1", L"p1"}, {L"m2", L"p2"}}},
    {L"object payload is kept empty",
     LR"([{"messageName":"m1","payload":{"a":1}},{"messageName":"m2","payload":"p2"}])",
     false,
     {{L"m1", L""}, {L"m2", L"p2"}}},
    {L"missing name is kept empty", LR"([{"payload":"p1"}])", false, {{L"", L"p1"}}},
    {L"empty entry", LR"([{}])", false, {{L"", L""}}},
    {L"non-object element ends the list",
     LR"([{"messageName":"m1","payload":"p1"},5,{"messageName":"m3","payload":"p3"}])",
     true,
     {{L"m1", L"p1"}}},
};

TEST(ToastActions, ReadsEachListFromItsOwnMember) {
    for (const ListKind& kind : kinds) {
        for (const ActionCase& c : cases) {
            std::wstring text =
                std::wstring(L"{\"") + kind.otherKey + LR"(":[{"messageName":"other","payload":""}])";
            if (c.list != nullptr)
                text += std::wstring(L",\"") + kind.key + L"\":" + c.list;
            text += L"}";
            JSONParser parser;
            ASSERT_TRUE(parser.parse(text)) << text;

            ToastActionList actions;
            EXPECT_EQ(kind.read(parser, actions), c.result) << kind.key << ": " << c.why;
            EXPECT_EQ(actions, c.expected) << kind.key << ": " << c.why;
        }
    }
}

TEST(ToastActions, AppendsToTheGivenList) {
    JSONParser parser;
    ASSERT_TRUE(parser.parse(LR"({"dismissalactions":[{"messageName":"m","payload":"p"}]})"));
    ToastActionList actions{{L"first", L""}};
    EXPECT_TRUE(ToastManager::getDismissalActions(parser, actions));
    EXPECT_EQ(actions, (ToastActionList{{L"first", L""}, {L"m", L"p"}}));
}

} // namespace
