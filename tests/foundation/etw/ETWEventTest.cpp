// The events of the ETW back end: header, caller record, UTF-8 message, the level filter and mapping.
#include "ETWTestBackEnd.h"
#include "EventRecordReader.h"

#include "foundation/Logging/ETWConstants.h"
#include "foundation/Logging/ETWEventRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tova::test;

class ETWEvent : public ETWBackEndTest {
protected:
    void SetUp() override {
        ETWBackEndTest::SetUp();
        ASSERT_EQ(0u, enable(7, 1)); // every level passes
        ASSERT_EQ(0u, backEnd->EnsureStarted());
    }

    CapturedEvent onlyEvent() {
        const auto events = api->events();
        EXPECT_EQ(1u, events.size());
        return events.empty() ? CapturedEvent{} : events[0];
    }
    std::string message(const CapturedEvent& event) {
        return std::string(event.message.begin(), event.message.end());
    }
};

TEST_F(ETWEvent, HeaderRecordAndMessage) {
    backEnd->LogEx(4, L"Module.cpp", L"Ostrel::Module::run", 42, L"value %lu of %ls", 7u, L"x");
    const CapturedEvent event = onlyEvent();
    EXPECT_EQ(7u, event.session);

    const EVENT_TRACE_HEADER& header = event.header;
    EXPECT_EQ(80, header.Size);
    EXPECT_EQ(0, header.FieldTypeFlags);
    EXPECT_EQ(1, header.Class.Type);
    EXPECT_EQ(4, header.Class.Level);
    EXPECT_EQ(2, header.Class.Version);
    EXPECT_EQ(0u, header.ThreadId); // left for the system
    EXPECT_EQ(0u, header.ProcessId);
    EXPECT_EQ(0, header.TimeStamp.QuadPart);
    EXPECT_EQ(ETWLogging::ETW_EVENT_CLASS_GUID, header.Guid);
    const GUID eventClass = {0xCD1DAAD0, 0x54CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
    EXPECT_EQ(eventClass, header.Guid);
    EXPECT_EQ(0u, header.ClientContext);
    EXPECT_EQ(0x120000u, header.Flags);
    EXPECT_EQ(event.record.size(), event.fields[0].Length);
    EXPECT_EQ(0u, event.fields[0].DataType);
    EXPECT_EQ(0u, event.fields[1].DataType);

    EXPECT_EQ("value 7 of x", message(event));
    DecodedRecord record;
    ASSERT_TRUE(decodeRecord(event.record, record));
    EXPECT_EQ(GetCurrentProcessId(), record.processId);
    EXPECT_EQ(GetCurrentThreadId(), record.threadId);
    EXPECT_EQ(utf16(moduleFileName(nullptr)), record.processName);
    EXPECT_EQ(u"Module.cpp", record.file);
    EXPECT_EQ(u"Ostrel::Module::run", record.function);
    EXPECT_EQ(42, record.line);
    EXPECT_EQ(utf16(moduleFileName(ETWLogging::getOwnModuleHandle())), record.moduleFileName);
    EXPECT_EQ(u"", record.moduleVersion); // the test program has no version resource
    EXPECT_EQ(u"Group", record.group);
    EXPECT_EQ(12u, record.messageLength);
}

TEST_F(ETWEvent, NamesOfTheBackEnd) {
    std::wstring group, component;
    backEnd->GetGroupName(group);
    backEnd->GetComponentName(component);
    EXPECT_EQ(L"Group", group);
    std::wstring module = moduleFileName(ETWLogging::getOwnModuleHandle());
    module = module.substr(0, module.rfind(L'.')); // without extension, when it has one
    EXPECT_EQ(L"Group\\" + module, component);
}

TEST_F(ETWEvent, LevelsPassTheThresholdOrAreThreeAndSixIsSentAsThree) {
    struct Case {
        unsigned level, threshold;
        bool sent;
        UCHAR classLevel;
    };
    for (const Case& c : {Case{1, 1, true, 1}, Case{2, 1, true, 2}, Case{3, 5, true, 3}, Case{4, 5, false, 0},
                          Case{5, 5, true, 5}, Case{6, 1, true, 3}, Case{6, 6, true, 3}, Case{7, 1, true, 3},
                          Case{0, 1, false, 0}, Case{2, 3, false, 0}}) {
        backEnd->SetSeverity(c.threshold);
        EXPECT_EQ(c.sent, backEnd->IsLevelEnabled(c.level)) << c.level << " at " << c.threshold;
        const size_t before = api->events().size();
        EXPECT_EQ(0u, backEnd->LogEx(c.level, L"f.cpp", L"f", 1, L"text"));
        const auto events = api->events();
        ASSERT_EQ(before + (c.sent ? 1 : 0), events.size()) << c.level << " at " << c.threshold;
        if (c.sent) {
            EXPECT_EQ(c.classLevel, events.back().header.Class.Level) << c.level;
        }
    }
    EXPECT_EQ(3u, backEnd->MapLevel(6));
    EXPECT_EQ(4u, backEnd->MapLevel(4));
}

TEST_F(ETWEvent, ALongTextIsCutTo2079CharactersAndSentWithItsTerminator) {
    backEnd->LogEx(4, L"f.cpp", L"f", 1, L"%ls", std::wstring(3000, L'a').c_str());
    const CapturedEvent event = onlyEvent();
    EXPECT_EQ(std::string(2079, 'a') + '\0', message(event));
    DecodedRecord record;
    ASSERT_TRUE(decodeRecord(event.record, record));
    EXPECT_EQ(2080u, record.messageLength);
}

TEST_F(ETWEvent, TextsOfExactly2079CharactersAndEmptyTexts) {
    backEnd->LogEx(4, L"f.cpp", L"f", 1, L"%ls", std::wstring(2079, L'b').c_str());
    backEnd->LogEx(4, L"f.cpp", L"f", 1, L"");
    const auto events = api->events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(std::string(2079, 'b'), message(events[0]));
    EXPECT_TRUE(events[1].message.empty());
    EXPECT_EQ(0u, events[1].fields[1].Length);
    DecodedRecord record;
    ASSERT_TRUE(decodeRecord(events[1].record, record));
    EXPECT_EQ(0u, record.messageLength);
}

TEST_F(ETWEvent, TheMessageIsUtf8AndTheLimitCountsUtf16Units) {
    backEnd->LogEx(4, L"f.cpp", L"f", 1, L"%ls", L"caf\u00E9 \u20AC \U0001F600");
    EXPECT_EQ("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", message(onlyEvent()));

    // 2000 characters outside the basic plane are 4000 UTF-16 units: 1039 of them fit.
    backEnd->LogEx(4, L"f.cpp", L"f", 1, L"%ls", std::wstring(2000, L'\U0001F600').c_str());
    std::string expected;
    for (int i = 0; i < 1039; ++i)
        expected += "\xF0\x9F\x98\x80";
    expected += '\0';
    EXPECT_EQ(expected, message(api->events().back()));
}

TEST_F(ETWEvent, EveryLogOperationEndsInOneEvent) {
    backEnd->Log(4, L"f.cpp", L"Log", 1, L"log %lu", 1u);
    EXPECT_EQ(0u, backEnd->LogText(L"f.cpp", L"LogText", 2, 4, L"text %s"));
    EXPECT_EQ(0u, backEnd->LogTextEx(5, L"f.cpp", L"LogTextEx", 3, L"100%"));
    EXPECT_EQ(0u, backEnd->LogError(L"f.cpp", L"LogError", 4, L"error %ls", L"e"));
    EXPECT_EQ(0u, backEnd->LogCritical(L"f.cpp", L"LogCritical", 5, L"critical"));
    const auto events = api->events();
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ("log 1", message(events[0]));
    EXPECT_EQ("text %s", message(events[1])); // a text is not a format
    EXPECT_EQ("100%", message(events[2]));
    EXPECT_EQ(5, events[2].header.Class.Level);
    EXPECT_EQ("error e", message(events[3]));
    EXPECT_EQ(5, events[4].header.Class.Level);
    DecodedRecord record;
    ASSERT_TRUE(decodeRecord(events[1].record, record));
    EXPECT_EQ(u"LogText", record.function);
    EXPECT_EQ(2, record.line);
}

TEST_F(ETWEvent, NothingIsSentWhenDisabledOrWithoutAFormat) {
    va_list none{};
    EXPECT_EQ(ERROR_INVALID_PARAMETER, backEnd->LogVEx(4, L"f.cpp", L"f", 1, nullptr, none));
    backEnd->Log(4, L"f.cpp", L"f", 1, L"");
    backEnd->SetEnabled(false);
    EXPECT_FALSE(backEnd->IsEnabled());
    EXPECT_EQ(0u, backEnd->LogEx(5, L"f.cpp", L"f", 1, L"off"));
    backEnd->Log(5, L"f.cpp", L"f", 1, L"off");
    EXPECT_TRUE(api->events().empty());
}

TEST_F(ETWEvent, FillEventRecordKeepsAModuleFileNameGiven) {
    ETWLogging::ETWCallerRecord record;
    backEnd->FillEventRecord(L"a.cpp", L"fn", 9, record);
    EXPECT_EQ(GetCurrentProcessId(), record.processId);
    EXPECT_EQ(GetCurrentThreadId(), record.threadId);
    EXPECT_EQ(L"a.cpp", record.file);
    EXPECT_EQ(L"fn", record.function);
    EXPECT_EQ(9, record.line);
    EXPECT_EQ(L"Group", record.group);
    EXPECT_EQ(moduleFileName(ETWLogging::getOwnModuleHandle()), record.moduleFileName);
    EXPECT_EQ(moduleFileName(nullptr), record.processName);
    record.moduleFileName = L"Other.dll";
    backEnd->FillEventRecord(L"a.cpp", L"fn", 9, record);
    EXPECT_EQ(L"Other.dll", record.moduleFileName);
}

TEST(ETWRecordBuffer, LongNamesMoveToTheHeapAndCountsKeepTheirLow16Bits) {
    ETWLogging::ETWRecordBuffer record;
    const std::wstring longName(300, L'n');
    record.putUInt32(1);
    record.putCountedText(longName);
    EXPECT_TRUE(record.onHeap());
    record.putCountedText(std::wstring(65536 + 3, L'z')); // the count is cut to 3, and so are the units
    record.putCountedText(static_cast<const wchar_t*>(nullptr));
    std::vector<BYTE> bytes(record.data(), record.data() + record.size());
    RecordReader reader(bytes);
    std::uint32_t first = 0;
    std::u16string name, cut, none;
    ASSERT_TRUE(reader.read(first) && reader.readText(name) && reader.readText(cut) && reader.readText(none));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(utf16(longName), name);
    EXPECT_EQ(u"zzz", cut);
    EXPECT_TRUE(none.empty());

    ETWLogging::ETWRecordBuffer small;
    small.putCountedText(L"short");
    EXPECT_FALSE(small.onHeap());
}

TEST(ETWRecordBuffer, TextsAreUtf16AndAValueNoUtf16CanHoldIsOneReplacementCharacter) {
    ETWLogging::ETWRecordBuffer record;
    std::wstring text = L"a\U0001F600";
    text += static_cast<wchar_t>(0x110000);
    record.putCountedText(text);
    std::vector<BYTE> bytes(record.data(), record.data() + record.size());
    RecordReader reader(bytes);
    std::u16string sent;
    ASSERT_TRUE(reader.readText(sent));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(sent, u"a\U0001F600\uFFFD");
}

} // namespace
