// One activation as Windows hands it over: the launch-argument text and the user input records are copied
// whole and reach the actor.
#include "ActivationFixture.h"

#include "adaptor/Activation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Dravik::copyUserInputs;
using Dravik::handleActivation;
using ::testing::ElementsAre;
using tova::test::ActivationFixture;
using tova::test::Published;

const std::wstring matchingOnly =
    L"{\"actions\":[{\"type\":\"publish\",\"idList\":[\"send\"],\"arguments\":"
    L"{\"messageName\":\"app.reply\",\"userData\":\"u\",\"publisher\":\"App\"}}]}";

class HandleActivationTest : public ActivationFixture {};

TEST_F(HandleActivationTest, EveryRecordIsCopiedInOrder) {
    const NOTIFICATION_USER_INPUT_DATA records[] = {{L"box", L"hello"}, {L"choice", L""}, {nullptr, nullptr}};

    auto inputs = copyUserInputs(records, 3);

    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].key, L"box");
    EXPECT_EQ(inputs[0].value, L"hello");
    EXPECT_EQ(inputs[1].key, L"choice");
    EXPECT_EQ(inputs[1].value, L"");
    EXPECT_EQ(inputs[2].key, L"");
    EXPECT_EQ(inputs[2].value, L"");
    EXPECT_TRUE(copyUserInputs(nullptr, 4).empty());
}

TEST_F(HandleActivationTest, TheLastOfManyInputsTakesPartInMatching) {
    std::vector<std::wstring> values;
    for (int i = 0; i < 300; ++i)
        values.push_back(L"value" + std::to_wstring(i));
    values.back() = L"send";
    std::vector<NOTIFICATION_USER_INPUT_DATA> records;
    for (const std::wstring& value : values)
        records.push_back({L"key", value.c_str()});

    EXPECT_EQ(
        handleActivation(actor, matchingOnly.c_str(), records.data(), static_cast<ULONG>(records.size())),
        MODULE_STATUS_SUCCESS);

    EXPECT_THAT(published(), ElementsAre(activated(matchingOnly), Published{L"app.reply", L"App", L"u"}));
}

TEST_F(HandleActivationTest, AnActivationWithoutInputsSkipsAnActionWithIds) {
    EXPECT_EQ(handleActivation(actor, matchingOnly.c_str(), nullptr, 0), MODULE_STATUS_SUCCESS);

    EXPECT_THAT(published(), ElementsAre(activated(matchingOnly)));
}

TEST_F(HandleActivationTest, ANullArgumentTextIsTakenAsEmpty) {
    EXPECT_EQ(handleActivation(actor, nullptr, nullptr, 0), MODULE_STATUS_UNSUCCESSFUL);

    EXPECT_THAT(published(), ElementsAre(activated(L"")));
}

} // namespace
