// The XML document against hostile text: what it refuses, what it writes back (the same on every pass),
// and how deep a document may nest.
#include "notifications_support.h"

#include <gtest/gtest.h>

namespace tova::test {
namespace {

using winrt::hresult_error;

std::string printable(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out.size() > 200 ? out.substr(0, 200) + "..." : out;
}

// Loads text into a document that holds "<kept/>"; the error's code (S_OK when loaded). A refused text
// leaves the document as it was.
HRESULT loadOver(const std::wstring& text, std::wstring* message = nullptr) {
    Dom::XmlDocument document;
    document.LoadXml(L"<kept/>");
    try {
        document.LoadXml(text);
    } catch (const hresult_error& error) {
        EXPECT_EQ(L"<kept/>", std::wstring(document.GetXml())) << "a refused text replaced the document";
        if (message != nullptr)
            *message = error.message();
        return error.code();
    }
    return S_OK;
}

TEST(XmlDocumentHostileText, WhatIsNotWellFormedXmlIsRefused) {
    const std::wstring refused[] = {
        // A processing instruction's target is a name, followed by white space or its end.
        L"<t><?x/?></t>",
        L"<?x>?><t/>",
        L"<t><?x>?></t>",
        L"<t><?xml version=\"1.0\"?></t>",
        L"<t/><?XmL x?>",
        // The declaration: first, version 1.x, standalone yes or no, values XML allows.
        L"<?xml version='1\"0'?><t/>",
        L"<?xml version=\"2.0\"?><t/>",
        L"<?xml version=\"1.0\" standalone='maybe'?><t/>",
        L"<?xml version=\"1.0\" encoding=\"utf 8\"?><t/>",
        L" <?xml version=\"1.0\"?><t/>",
        L"<!--c--><?xml version=\"1.0\"?><t/>",
        L"<?xml standalone=\"yes\"?><t/>",
        // An attribute named twice in one element.
        L"<t a=\"1\" a=\"2\"/>",
        L"<t a=\"1\" b=\"2\" a=\"1\"/>",
        L"<t><u x='' y='' x=''/></t>",
        // Characters XML 1.0 does not allow, written or referenced.
        std::wstring(L"<t>a") + L'\x01' + L"</t>",
        std::wstring(L"<t a=\"") + L'\x1F' + L"\"/>",
        std::wstring(L"<t><!--") + L'\x08' + L"--></t>",
        std::wstring(L"<t><![CDATA[") + L'\x0B' + L"]]></t>",
        std::wstring(L"<t>") + L'\xFFFE' + L"</t>",
        std::wstring(L"<t>") + static_cast<wchar_t>(0xD800) + L"</t>",
        L"<t>&#x1;</t>",
        L"<t a=\"&#31;\"/>",
        L"<t>&#xFFFF;</t>",
        // Only comments, processing instructions and white space outside the root element.
        L"<![CDATA[x]]><t/>",
        L"<t/><![CDATA[x]]>",
        L"x<t/>",
        L"<t/>x",
        L"<t/>&#x20;",
        // Markup that is not well-formed inside.
        L"<t><!-- a -- b --></t>",
        L"<t><!-- a ---></t>",
        L"<t>]]></t>",
        L"<t><1/></t>",
        L"<t a=1/>",
        L"<t a/>",
        // A document type is prohibited, with or without declarations.
        L"<!DOCTYPE t><t/>",
        L"<!DOCTYPE t [<!ENTITY e \"x\">]><t>&e;</t>",
        L"<!DOCTYPE t SYSTEM \"t.dtd\"><t/>",
    };
    for (const std::wstring& text : refused) {
        std::wstring message;
        EXPECT_EQ(static_cast<HRESULT>(0xC00CE556u), loadOver(text, &message)) << printable(text);
        EXPECT_NE(std::wstring::npos, message.find(L"not well-formed")) << printable(message);
    }
}

// Every accepted document is written in a form that is read back to itself.
TEST(XmlDocumentHostileText, WhatIsWrittenReadsBackToTheSameText) {
    struct Case {
        std::wstring loaded;
        std::wstring written;
    };
    const Case cases[] = {
        // White space that references give is kept, and written so that it stays.
        {L"<t>&#x20;</t>", L"<t>&#x20;</t>"},
        {L"<t>&#10;</t>", L"<t>&#xA;</t>"},
        {L"<t>&#9; &#13;</t>", L"<t>&#x9;&#x20;&#xD;</t>"},
        {L"<t>\n  &#x20;\n</t>", L"<t>&#xA;&#x20;&#x20;&#x20;&#xA;</t>"},
        {L"<t><a>&#32;</a> <b> </b></t>", L"<t><a>&#x20;</a><b/></t>"},
        // White space as the document wrote it is dropped where it is all the text, kept beside other text.
        {L"<t> a&#10;b\t</t>", L"<t> a\nb\t</t>"},
        {L"<t> <!--c--> <b/>\r\n</t>", L"<t><!--c--><b/></t>"},
        {L"<t>&lt;&gt;&amp;&quot;&apos;]]&gt;</t>", L"<t>&lt;&gt;&amp;\"']]&gt;</t>"},
        // Attributes: literal white space normalised to blanks, referenced white space kept.
        {L"<t a=\"&#x20;&#9;&#10;\" b='\t\n' c=\"&lt;'&quot;\"/>",
         L"<t a=\" &#x9;&#xA;\" b=\"  \" c=\"&lt;'&quot;\"/>"},
        // Processing instructions, comments and CDATA sections as they were read.
        {L"<t><?pi  data ?><?pi?></t>", L"<t><?pi data ?><?pi?></t>"},
        {L"<?pi x?><!--a\r\nb--><t/><!--after--><?end?>", L"<?pi x?><!--a\nb--><t/><!--after--><?end?>"},
        {L"<t><![CDATA[]]><![CDATA[ <&> \r\n]]></t>", L"<t><![CDATA[]]><![CDATA[ <&> \n]]></t>"},
        // The declaration with its version and standalone, never an encoding.
        {L"<?xml version=\"1.0\" encoding=\"utf-16\" standalone='no'?><t/>",
         L"<?xml version=\"1.0\" standalone=\"no\"?><t/>"},
        {L"<?xml version='1.1'?>\n<t/>\n", L"<?xml version=\"1.1\"?><t/>"},
        // Names XML allows beyond ASCII, and qualified names as they are.
        {L"<\u00e9l\u00e8ve x:y=\"1\" _a.b-c=\"2\"></\u00e9l\u00e8ve>",
         L"<\u00e9l\u00e8ve x:y=\"1\" _a.b-c=\"2\"/>"},
        {L"<t>\U0001F600&#x1F600;</t>", L"<t>\U0001F600\U0001F600</t>"},
    };
    for (const Case& c : cases) {
        Dom::XmlDocument document;
        ASSERT_NO_THROW(document.LoadXml(c.loaded)) << printable(c.loaded);
        EXPECT_EQ(c.written, std::wstring(document.GetXml())) << printable(c.loaded);
        std::wstring written(document.GetXml());
        for (int pass = 0; pass < 2; ++pass) {
            Dom::XmlDocument again;
            ASSERT_NO_THROW(again.LoadXml(written)) << printable(written);
            EXPECT_EQ(written, std::wstring(again.GetXml()))
                << "pass " << pass << ": " << printable(c.loaded);
            written = again.GetXml();
        }
    }
}

std::wstring nested(std::size_t depth) {
    std::wstring text;
    text.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
        text += L"<a>";
    text += L"x";
    for (std::size_t i = 0; i < depth; ++i)
        text += L"</a>";
    return text;
}

// At most 256 nested elements load; a deeper document is refused as it is read, however deep it is.
TEST(XmlDocumentHostileText, ADocumentDeeperThan256ElementsIsRefused) {
    for (const std::size_t depth : {1u, 200u, 256u}) {
        Dom::XmlDocument document;
        ASSERT_NO_THROW(document.LoadXml(nested(depth))) << depth;
        EXPECT_EQ(nested(depth), std::wstring(document.GetXml())) << depth;
    }
    for (const std::size_t depth : {257u, 300u, 100000u}) {
        std::wstring message;
        EXPECT_EQ(static_cast<HRESULT>(0xC00CE556u), loadOver(nested(depth), &message)) << depth;
        EXPECT_NE(std::wstring::npos, message.find(L"more than 256 nested elements")) << printable(message);
    }
    // Unclosed and self-closing at the end: refused for the depth as well.
    std::wstring open;
    for (int i = 0; i < 100000; ++i)
        open += L"<a>";
    EXPECT_EQ(static_cast<HRESULT>(0xC00CE556u), loadOver(open + L"<b/>"));
}

} // namespace
} // namespace tova::test
