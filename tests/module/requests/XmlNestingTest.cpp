// The nesting check that guards rapidxml: it must count exactly the elements rapidxml would recurse into.
#include "module/Common/XmlNesting.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using Ostrel::internal::xmlNestingWithin;

bool rapidxmlParses(std::string text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    try {
        document->parse<rapidxml::parse_default>(buffer.data());
        return true;
    } catch (const rapidxml::parse_error&) {
        return false;
    }
}

struct DepthCase {
    const char* xml;
    std::size_t depth; // the deepest element nesting
};

class XmlNestingDepth : public ::testing::TestWithParam<DepthCase> {};

// Each well-formed text passes at its depth and fails one below it.
TEST_P(XmlNestingDepth, CountsOnlyElements) {
    const DepthCase& c = GetParam();
    ASSERT_TRUE(rapidxmlParses(c.xml)) << c.xml;
    EXPECT_TRUE(xmlNestingWithin(c.xml, c.depth)) << c.xml;
    EXPECT_FALSE(xmlNestingWithin(c.xml, c.depth - 1)) << c.xml;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlNestingDepth,
    ::testing::Values(DepthCase{"<a/>", 1}, DepthCase{"<a></a>", 1}, DepthCase{"<a><b/><b/><b/></a>", 2},
                      DepthCase{"<a><b><c/></b><b></b></a>", 3},
                      DepthCase{"\xEF\xBB\xBF<?xml version='1.0'?>\n<a><b/></a>", 2},
                      DepthCase{"<a x='<b><b><b>' y=\"/>\"><b/></a>", 2},
                      DepthCase{"<a><!-- <b><b><b> --><b/></a>", 2},
                      DepthCase{"<a><![CDATA[<b><b><b>]]><b/></a>", 2},
                      DepthCase{"<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>", 2},
                      DepthCase{"<a><?pi <b><b> ?><b/></a>", 2}, DepthCase{"<a><!x y><b/></a>", 2},
                      DepthCase{"<a>x &lt; y &amp;&#62; z<b/></a>", 2},
                      // rapidxml takes a quote for part of a name, and does not match end tags to names.
                      DepthCase{"<a\"b><c\"/></a\"b>", 2}, DepthCase{"<a><b></a></b>", 2},
                      DepthCase{"<a>\xD0\xBC<b/></a>", 2}));

// Where the check refuses a shallow text, rapidxml refuses it too.
TEST(XmlNesting, RefusesOnlyWhatRapidxmlRefuses) {
    for (const char* xml :
         {"<a", "<a x=1/>", "<a x='1/>", "</a>", "text<a/>", "<a/>text", "<a></a></b>", "<>", "< a/>",
          "<a/ >", "<!-- <a/>", "<![CDATA[", "<?pi", "<!DOCTYPE a [<a>", "<a></a x>"}) {
        EXPECT_FALSE(xmlNestingWithin(xml, 100)) << xml;
        EXPECT_FALSE(rapidxmlParses(xml)) << xml;
    }
}

TEST(XmlNesting, EmptyTextAndBlanksHaveNoElements) {
    EXPECT_TRUE(xmlNestingWithin("", 0));
    EXPECT_TRUE(xmlNestingWithin(" \r\n\t", 0));
}

TEST(XmlNesting, HundredThousandLevelsAreRefused) {
    std::string xml;
    for (int i = 0; i < 100000; ++i)
        xml += "<a>";
    for (int i = 0; i < 100000; ++i)
        xml += "</a>";
    EXPECT_FALSE(xmlNestingWithin(xml.c_str(), Ostrel::internal::maxToastXmlDepth));
}

} // namespace
