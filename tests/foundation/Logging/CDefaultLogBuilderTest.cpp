// The choice between the ETW and the file back end, and the initialisation of the chosen one.
#include "foundation/Logging/CDefaultLogBuilder.h"
#include "logging/RecordingLogBackEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ETWLogging::CDefaultLogBuilder;
using ETWLogging::CLoggingIf;
using ::testing::_;
using ::testing::Return;
using tova::test::RecordingLogBackEnd;
using tova::test::RecordingLogState;
using tova::test::RecordingPlainLogBackEnd;

class FakeSource : public ETWLogging::LogBackEndSourceIf {
public:
    MOCK_METHOD(std::unique_ptr<CLoggingIf>, makeETWLogging, (), (override));
    MOCK_METHOD(std::unique_ptr<CLoggingIf>, makeFileLogging, (), (override));
    MOCK_METHOD(std::optional<DWORD>, readLoggingMechanism, (Tembra::CRegKey*), (override));
};

class CDefaultLogBuilderTest : public ::testing::Test {
protected:
    // The ETW back end is extended, the file back end plain, as the system's are.
    void SetUp() override {
        ON_CALL(*source, makeETWLogging()).WillByDefault([this] {
            return std::make_unique<RecordingLogBackEnd>(etw);
        });
        ON_CALL(*source, makeFileLogging()).WillByDefault([this] {
            return std::make_unique<RecordingPlainLogBackEnd>(file);
        });
    }

    bool build(int override, std::unique_ptr<CLoggingIf>& out, const wchar_t* group = L"Group",
               const wchar_t* host = L"Host", Tembra::CRegKey* key = nullptr) {
        return builder.BuildEx(L"App", group, nullptr, host, override, out, key);
    }

    std::shared_ptr<RecordingLogState> etw = std::make_shared<RecordingLogState>();
    std::shared_ptr<RecordingLogState> file = std::make_shared<RecordingLogState>();
    std::shared_ptr<::testing::NiceMock<FakeSource>> source =
        std::make_shared<::testing::NiceMock<FakeSource>>();
    CDefaultLogBuilder builder{source};
};

TEST_F(CDefaultLogBuilderTest, OverrideOneChoosesTheFileBackEndWithoutAskingTheRegistry) {
    EXPECT_CALL(*source, readLoggingMechanism(_)).Times(0);
    EXPECT_CALL(*source, makeETWLogging()).Times(0);
    std::unique_ptr<CLoggingIf> out;
    ASSERT_TRUE(build(1, out));
    EXPECT_NE(nullptr, dynamic_cast<RecordingPlainLogBackEnd*>(out.get()));
    EXPECT_EQ(1, file->initializeCalls);
    EXPECT_EQ(L"Group", file->group);
    EXPECT_EQ(L"Host", file->host);
    EXPECT_EQ(1, file->addRefCalls);
}

TEST_F(CDefaultLogBuilderTest, LoggingMechanismOneChoosesTheFileBackEndAnythingElseETW) {
    struct Case {
        std::optional<DWORD> mechanism;
        int override;
        bool file;
    };
    const Case cases[] = {
        {std::nullopt, 0, false}, // the key cannot be opened
        {0, 0, false},            // missing or unreadable value
        {1, 0, true},
        {2, 0, false},
        {1, 2, true}, // only override 1 forces the file back end
    };
    for (const Case& c : cases) {
        EXPECT_CALL(*source, readLoggingMechanism(nullptr)).WillOnce(Return(c.mechanism));
        std::unique_ptr<CLoggingIf> out;
        ASSERT_TRUE(build(c.override, out));
        bool isFile = dynamic_cast<RecordingPlainLogBackEnd*>(out.get()) != nullptr;
        EXPECT_EQ(c.file, isFile) << (c.mechanism ? static_cast<long>(*c.mechanism) : -1L);
    }
}

TEST_F(CDefaultLogBuilderTest, TheGivenKeyIsWhereTheMechanismIsRead) {
    auto* key = reinterpret_cast<Tembra::CRegKey*>(0x1000);
    EXPECT_CALL(*source, readLoggingMechanism(key)).WillOnce(Return(1));
    std::unique_ptr<CLoggingIf> out;
    ASSERT_TRUE(build(0, out, L"Group", L"Host", key));
    EXPECT_NE(nullptr, dynamic_cast<RecordingPlainLogBackEnd*>(out.get()));
}

TEST_F(CDefaultLogBuilderTest, TheETWBackEndIsInitialisedWithTheApplication) {
    std::unique_ptr<CLoggingIf> out;
    ASSERT_TRUE(build(0, out));
    EXPECT_NE(nullptr, dynamic_cast<RecordingLogBackEnd*>(out.get()));
    EXPECT_EQ(1, etw->initializeExCalls);
    EXPECT_EQ(0, etw->initializeCalls);
    EXPECT_EQ(L"App", etw->application);
    EXPECT_EQ(1, etw->addRefCalls);
}

TEST_F(CDefaultLogBuilderTest, BuildIsBuildExWithoutApplication) {
    std::unique_ptr<CLoggingIf> out;
    ASSERT_TRUE(builder.Build(L"Group", nullptr, nullptr, 0, out, nullptr));
    EXPECT_EQ(L"<null>", etw->application);
    EXPECT_EQ(L"<null>", etw->host);
}

TEST_F(CDefaultLogBuilderTest, AFailedInitializeExFallsBackToInitialize) {
    etw->initializeExResult = 87;
    std::unique_ptr<CLoggingIf> out;
    ASSERT_TRUE(build(0, out));
    EXPECT_EQ(1, etw->initializeExCalls);
    EXPECT_EQ(1, etw->initializeCalls);
    EXPECT_EQ(0, etw->destroyed);
}

TEST_F(CDefaultLogBuilderTest, ABackEndThatCannotBeInitialisedIsDestroyed) {
    for (int override : {0, 1}) {
        etw->initializeExResult = 87;
        etw->initializeResult = 87;
        file->initializeResult = 20001;
        std::unique_ptr<CLoggingIf> out;
        EXPECT_FALSE(build(override, out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(1, etw->destroyed);
    EXPECT_EQ(1, file->destroyed);
    EXPECT_EQ(0, etw->addRefCalls + file->addRefCalls);
}

TEST_F(CDefaultLogBuilderTest, AGivenButEmptyGroupOrHostMakesTheBuildFail) {
    EXPECT_CALL(*source, makeETWLogging()).Times(0);
    EXPECT_CALL(*source, makeFileLogging()).Times(0);
    for (int override : {0, 1}) {
        std::unique_ptr<CLoggingIf> out;
        EXPECT_FALSE(build(override, out, L"", L"Host"));
        EXPECT_FALSE(build(override, out, L"Group", L""));
        EXPECT_EQ(nullptr, out);
    }
}

TEST_F(CDefaultLogBuilderTest, NoGroupAndNoHostAreAccepted) {
    std::unique_ptr<CLoggingIf> out;
    EXPECT_TRUE(build(1, out, nullptr, nullptr));
    EXPECT_EQ(L"<null>", file->group);
    EXPECT_EQ(L"<null>", file->host);
}

TEST_F(CDefaultLogBuilderTest, AnOutPointerThatHoldsABackEndIsRefused) {
    std::unique_ptr<CLoggingIf> out =
        std::make_unique<RecordingLogBackEnd>(std::make_shared<RecordingLogState>());
    CLoggingIf* held = out.get();
    EXPECT_CALL(*source, makeETWLogging()).Times(0);
    EXPECT_FALSE(build(0, out));
    EXPECT_FALSE(builder.createFileLogging(nullptr, nullptr, nullptr, nullptr, out));
    EXPECT_EQ(held, out.get());
}

TEST_F(CDefaultLogBuilderTest, NoBackEndMadeMeansNoBuild) {
    EXPECT_CALL(*source, makeETWLogging()).WillOnce([] { return nullptr; });
    EXPECT_CALL(*source, makeFileLogging()).WillOnce([] { return nullptr; });
    std::unique_ptr<CLoggingIf> out;
    EXPECT_FALSE(build(0, out));
    EXPECT_FALSE(build(1, out));
    EXPECT_EQ(nullptr, out);
}

} // namespace
