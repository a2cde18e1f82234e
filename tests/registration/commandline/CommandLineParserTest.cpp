// The registration tool's switches as the command-line parser reads them.
#include "registration/CommandLineParser.h"
#include "registration/CollectiveRegistrar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps the parser beside its result so a test can query switches after parse returned.
struct Parsed {
    bool ok;
    Ostrel::CommandLineParser parser;
};

Parsed parse(std::vector<const wchar_t*> arguments) {
    // The parser knows only the registration switches; the first argument plays the program name.
    Parsed parsed{false, Ostrel::CommandLineParser(Ostrel::registrationSwitches())};
    parsed.ok = parsed.parser.parse(static_cast<int>(arguments.size()), arguments.data());
    return parsed;
}

TEST(CommandLineParser, ReadsSwitchesAfterADashOrASlash) {
    struct Case {
        const wchar_t* argument;
        const wchar_t* name;
        const wchar_t* value;
    };
    // A dash or slash starts a switch; the value is everything after the first '=', so
    // "-unregister=a=b" gives "a=b", and no '=' or nothing after it gives an empty value.
    const Case cases[] = {
        {L"-register=CODE", L"register", L"CODE"},
        {L"/register=CODE", L"register", L"CODE"},
        {L"-unregister=a=b", L"unregister", L"a=b"},
        {L"/register=", L"register", L""},
        {L"-register", L"register", L""},
        {L"-?", L"?", L""},
        {L"/?", L"?", L""},
    };
    for (const Case& c : cases) {
        auto parsed = parse({L"C:\\Tool\\TovaModuleReg.exe", c.argument});
        ASSERT_TRUE(parsed.ok);
        EXPECT_TRUE(parsed.parser.hasSwitch(c.name));
        EXPECT_EQ(parsed.parser.getSwitchValue(c.name), c.value);
    }
}

TEST(CommandLineParser, RefusesUnknownNamesAndOtherCase) {
    // Names match case-sensitively and must be known; any such argument makes parse return false.
    for (const wchar_t* argument :
         {L"-Register=CODE", L"-REGISTER", L"/registerx=1", L"-", L"/=x", L"--register=A"}) {
        auto parsed = parse({L"prog", argument});
        EXPECT_FALSE(parsed.ok);
    }
}

TEST(CommandLineParser, SkipsArgumentsThatAreNotSwitches) {
    // Arguments without a leading dash or slash, the empty one included, are skipped without
    // failing.
    auto parsed = parse({L"prog", L"register=A", L"", L"-unregister=B"});
    ASSERT_TRUE(parsed.ok);
    EXPECT_FALSE(parsed.parser.hasSwitch(L"register"));
    EXPECT_EQ(parsed.parser.getSwitchValue(L"unregister"), L"B");
    // An absent switch reads as an empty value.
    EXPECT_EQ(parsed.parser.getSwitchValue(L"register"), L"");
}

TEST(CommandLineParser, HelpTextListsTheSwitchesInOrder) {
    Ostrel::CommandLineParser parser(Ostrel::registrationSwitches());
    // One "name - description" line per switch, in registration order, each ending with a newline.
    EXPECT_EQ(parser.getHelpText(),
              L"? - Displays help.\n"
              L"register - Registers the provided app code as a dependency on this collective component.\n"
              L"unregister - Unregisters provided app code as a dependency on this collective component.\n");
}

} // namespace
