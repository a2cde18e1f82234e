// The core library's messages reach the process-wide logger through the bridge handler.
#include "foundation/Logging/CLogger.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(TembraBridge, CoreLibraryMessagesAreLoggedWithTheirMappedLevels) {
    auto& capture = tova::test::LogCapture::install();
    capture.setSeverity(1);
    capture.take();
    struct Case {
        int type;
        unsigned level;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 4}, {3, 2}, {-1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(0u,
                  Tembra::CLogger::Log(c.type, L"Reg.cpp", L"Tembra::CRegKey::Open", 12, L"type %d", c.type));

    auto lines = capture.take();
    ASSERT_EQ(std::size(cases), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(cases[i].level, lines[i].level) << cases[i].type;
        EXPECT_EQ(L"type " + std::to_wstring(cases[i].type), lines[i].text);
        EXPECT_EQ(L"Reg.cpp", lines[i].file);
        EXPECT_EQ(L"Tembra::CRegKey::Open", lines[i].function);
        EXPECT_EQ(12, lines[i].line);
        EXPECT_EQ(L"LogTextEx", lines[i].operation);
    }
}

} // namespace
