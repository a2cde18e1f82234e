// The line format of the file back end, from fixed parts.
#include "foundation/Logging/FileLogLine.h"

#include <gtest/gtest.h>

namespace {

using ETWLogging::FileLogLineParts;

SYSTEMTIME at(WORD hour, WORD minute = 55, WORD second = 28) {
    SYSTEMTIME time{};
    time.wYear = 2019;
    time.wMonth = 8;
    time.wDay = 12;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    return time;
}

std::wstring format(const FileLogLineParts& parts) {
    std::wstring line;
    EXPECT_EQ(ETWLogging::formatFileLogLine(parts, line), 0u);
    return line;
}

TEST(FileLogLine, TimeOnATwelveHourClock) {
    struct Case {
        WORD hour;
        const wchar_t* expected;
    };
    for (const Case& c : {Case{0, L"08/12/2019 12:55:28 AM$"}, Case{5, L"08/12/2019 05:55:28 AM$"},
                          Case{11, L"08/12/2019 11:55:28 AM$"}, Case{12, L"08/12/2019 12:55:28 PM$"},
                          Case{13, L"08/12/2019 01:55:28 PM$"}, Case{23, L"08/12/2019 11:55:28 PM$"}}) {
        FileLogLineParts parts;
        parts.time = at(c.hour);
        parts.level = 4;
        parts.text = L"t";
        EXPECT_EQ(format(parts), std::wstring(c.expected) + L" -- (Error)$ t\r\n") << c.hour;
    }
    FileLogLineParts parts;
    parts.time = at(9, 3, 4);
    parts.time.wYear = 987;
    parts.time.wMonth = 1;
    parts.time.wDay = 2;
    parts.level = 4;
    parts.text = L"t";
    EXPECT_EQ(format(parts), L"01/02/987 09:03:04 AM$ -- (Error)$ t\r\n");
}

TEST(FileLogLine, LevelNames) {
    const wchar_t* names[] = {L"Normal", L"Warning", L"Information", L"Error", L"Critical", L"Information"};
    for (unsigned level = 1; level <= 6; ++level) {
        FileLogLineParts parts;
        parts.time = at(5);
        parts.level = level;
        parts.text = L"t";
        EXPECT_EQ(format(parts),
                  L"08/12/2019 05:55:28 AM$ -- (" + std::wstring(names[level - 1]) + L")$ t\r\n");
    }
    for (unsigned level : {0u, 7u}) {
        FileLogLineParts parts;
        parts.level = level;
        parts.text = L"t";
        std::wstring line;
        EXPECT_EQ(ETWLogging::formatFileLogLine(parts, line), 87u) << level;
    }
}

TEST(FileLogLine, DefaultOptionsWithoutProcessNameLeaveTwoBlanks) {
    FileLogLineParts parts;
    parts.time = at(5);
    parts.level = 4;
    parts.options = 0x10;
    parts.text = L"Cannot open. Returning";
    EXPECT_EQ(format(parts), L"08/12/2019 05:55:28 AM$ -- (Error)$  Cannot open. Returning\r\n");
}

TEST(FileLogLine, EveryPartInItsOrderAndWidth) {
    FileLogLineParts parts;
    parts.time = at(17);
    parts.level = 1;
    parts.options = 0x01 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40;
    parts.processName = L"TovaNotifications.exe"; // longer than 15: cut to its first 15
    parts.processId = 1234;
    parts.threadId = 56;
    parts.file = L"src\\module\\AVeryLongSourceFileName.cpp"; // after the last "\": 28 characters, cut to 20
    parts.line = 42;
    parts.function = L"Ostrel::TovaModuleImpl::processJobs";
    parts.text = L"%s stays as it is";
    EXPECT_EQ(format(parts), L"08/12/2019 05:55:28 PM$ -- (Normal)$"
                             L" [TovaNotificatio]$"
                             L" [PID: 1234 TID:   56]$"
                             L" [AVeryLongSourceFileN:   42]$"
                             L" [     Ostrel::TovaModuleImpl::processJobs()]$"
                             L" %s stays as it is\r\n");

    parts.processName = L"Short.exe"; // padded on the left
    parts.file = L"Log.cpp";
    parts.function = L"f";
    parts.options = 0x10 | 0x08 | 0x20;
    EXPECT_EQ(format(parts), L"08/12/2019 05:55:28 PM$ -- (Normal)$ [" + std::wstring(6, L' ') +
                                 L"Short.exe]$ [" + std::wstring(13, L' ') + L"Log.cpp:   42]$ [" +
                                 std::wstring(39, L' ') + L"f()]$ %s stays as it is\r\n");
}

TEST(FileLogLine, MissingPartsAreABlankAlone) {
    FileLogLineParts parts;
    parts.time = at(5);
    parts.level = 2;
    parts.options = 0x10 | 0x08 | 0x20;
    parts.text = L"t";
    EXPECT_EQ(format(parts), L"08/12/2019 05:55:28 AM$ -- (Warning)$    t\r\n");
}

TEST(FileLogLine, ATextEndingWithALineFeedGetsNoLineEnd) {
    FileLogLineParts parts;
    parts.time = at(5);
    parts.level = 4;
    parts.text = L"ends here\n";
    EXPECT_EQ(format(parts), L"08/12/2019 05:55:28 AM$ -- (Error)$ ends here\n");
}

TEST(FileLogLine, Utf16LittleEndianBytes) {
    EXPECT_EQ(ETWLogging::utf16LeBytes(L"A\u00e9\U0001F600"), std::string("A\0\xE9\0\x3D\xD8\x00\xDE", 8));
}

} // namespace
