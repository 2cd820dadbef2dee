// The direct tree builder against TinyXML's parser: for every text it accepts, the same tree node
// for node; everything else declined with nothing left behind.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostileInputs.h"
#include "XPathUtils.h"
#include "XmlBuilder.h"
#include "XmlTreeCompare.h"

using namespace testsupport;
using Pelux::BuildXmlTree;
using Pelux::kMaxXmlNesting;

namespace {

struct Case {
  const char* name;
  std::string text;
  bool built;  // whether the builder takes it
};

std::string ManyAttributes(int count) {
  std::string text = "<a";
  for (int i = 0; i < count; ++i) text += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
  return text + "/>";
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Taken: TinyXML's own reading of each, rebuilt.
      {"declaration and attributes",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data a=\"1\" b='2'>\n  <x/>\n</Data>\n", true},
      {"declaration fields in any order", "<?xml standalone='yes' version = '1.0'  ?><a/>", true},
      {"byte-order mark", "\xEF\xBB\xBF<a/>", true},
      {"text condensed", "<a>  hello \t\n\v\f world  </a>", true},
      {"carriage returns", "<a v='x\r\ny'>l1\r\n\r\nl2\r</a>", true},
      {"named entities", "<a v='&lt;&amp;&gt;&quot;&apos;'>&lt;b&gt; &amp;&quot;&apos;</a>", true},
      {"odd reference in a value", "<a v='&#65;&#x42;&#xe9;&#XYZ'>&#233;&#x20AC;&#x1F600;&#xD800;&#1114111;</a>", false},
      {"numeric references", "<a v='&#65;&#x42;&#xe9;'>&#233;&#x20AC;&#x1F600;&#xD800;&#1114111;</a>", true},
      {"references to white space", "<a>x &#32; y<b>&#32;</b><c> &#10; </c></a>", true},
      {"mixed content", "<a>t1<b/>t2<!-- c --> t3 <c>in</c></a>", true},
      {"comments around the root", "<!--top--> <a/>\n<!-- after -- > -->", true},
      {"white space in end tags", "<a><b></b ></a\n>", true},
      {"attributes back to back", "<a x='1'y=\"2\"/>", true},
      {"white space around the equals sign", "<a x = '1'\n/>", true},
      {"name bytes", "<ns:a-b.c_d \xC3\xA9='1' _x=''/>", true},
      {"UTF-8 text and values", "<a v='\xE6\x97\xA5\xE6\x9C\xAC'>\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80</a>", true},
      {"marks inside text", "<a>\xEF\xBB\xBFy x\xEF\xBB\xBFz \xEF\xBF\xBE</a>", true},
      {"text after the root", "<a/>trailing <b>", true},
      {"two top elements", "<a/><b></b>", true},
      {"quotes of the other kind", "<a v='say \"hi\"' w=\"it's\"/>", true},
      {"markup characters in values and text", "<a v='1>0 &lt; <'>a>b</a>", true},
      {"nesting at the limit", NestedElementsXml(kMaxXmlNesting), true},
      {"attributes at the limit", ManyAttributes(64), true},
      // Declined: left to TinyXML, whatever it makes of them.
      {"empty", "", false},
      {"white space only", " \n ", false},
      {"no markup", "text", false},
      {"CDATA", "<a><![CDATA[x]]></a>", false},
      {"document type", "<!DOCTYPE a><a/>", false},
      {"processing instruction", "<?php x?><a/>", false},
      {"declaration inside an element", "<a><?xml version='1.0'?></a>", false},
      {"upper-case declaration", "<?XML version='1.0'?><a/>", false},
      {"unknown declaration field", "<?xml version='1.0' foo='x'?><a/>", false},
      {"declaration without ?>", "<?xml version='1.0'><a/>", false},
      {"duplicate attribute", "<a x='1' x='2'/>", false},
      {"unquoted value", "<a x=1/>", false},
      {"attribute without value", "<a x></a>", false},
      {"unknown entity", "<a>&nbsp;</a>", false},
      {"bare ampersand", "<a>a & b</a>", false},
      {"unknown entity in a value", "<a v='&foo;'/>", false},
      {"reference without digits", "<a>&#;</a>", false},
      {"hex reference without digits", "<a>&#x;</a>", false},
      {"reference to NUL", "<a>&#0;</a>", false},
      {"upper-case X reference", "<a>&#X41;</a>", false},
      {"reference beyond Unicode", "<a>&#1114112;</a>", false},
      {"reference without semicolon", "<a>&#65 b;</a>", false},
      {"truncated UTF-8 in text", "<a>\xC3</a>", false},
      {"truncated UTF-8 at the end", "<a v='\xE2\x82", false},
      {"UTF-8 lead swallowing the quote", "<a v='\xC3'/>", false},
      {"stray continuation byte", "<a>\x80</a>", false},
      {"unclosed element", "<a>", false},
      {"text at the end", "<a>text", false},
      {"wrong end tag", "<a></b>", false},
      {"end tag with more name", "<a></ab>", false},
      {"crossed elements", "<a><b></a></b>", false},
      {"end tag at the top", "</a>", false},
      {"extra end tag", "<a/></a>", false},
      {"broken empty tag", "<a / >", false},
      {"space after <", "< a/>", false},
      {"lone <", "<a><</a>", false},
      {"open comment", "<a/><!-- open", false},
      {"value quote ends the text", "<a x='1'", false},
      {"nesting beyond the limit", NestedElementsXml(kMaxXmlNesting + 1), false},
      {"too many attributes", ManyAttributes(65), false},
  };
  return cases;
}

}  // namespace

TEST(XmlBuilder, BuildsTinyXmlsTreeOrDeclines) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TiXmlDocument built;
    ASSERT_EQ(c.built, BuildXmlTree(c.text.c_str(), built));
    if (!c.built) {
      EXPECT_EQ(nullptr, built.FirstChild());
      continue;
    }
    TiXmlDocument parsed;
    parsed.Parse(c.text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc();
    EXPECT_EQ("", XmlTreeDifference(built, parsed));
  }
}

// A declined text still loads through TinyXML, with TinyXML's errors and the nesting cap.
TEST(XmlBuilder, DeclinedTextsLoadAsBefore) {
  CXpathUtils xml;
  EXPECT_EQ(0, xml.LoadXml("<a><![CDATA[x]]><b x='1'/></a>"));
  std::vector<std::wstring> values;
  ASSERT_EQ(0, xml.RunXPath(L"/a/b/@x", values));
  EXPECT_EQ(std::vector<std::wstring>{L"1"}, values);
  EXPECT_NE(0, xml.LoadXml("<a><b></a>"));
  EXPECT_NE(0, xml.LoadXml(NestedElementsXml(kMaxXmlNesting + 1).c_str()));
}

// A reader is told only of text the builder will not read again: with all it was told of
// wiped as soon as it is told, every kind of node the builder takes, long ones across the
// places it reports, still gives TinyXML's tree of the intact text.
TEST(XmlBuilder, ReadsNothingItHasPassed) {
  class WipingReader : public Pelux::XmlTextReader {
   public:
    explicit WipingReader(std::string& text) : m_text(text) {}
    void passed(const char* upTo) override {
      const size_t end = static_cast<size_t>(upTo - m_text.c_str());
      ASSERT_LE(end, m_text.size());
      std::fill(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(end), '\0');
      ++m_calls;
    }
    const char* whole() override { return nullptr; }
    int m_calls = 0;

   private:
    std::string& m_text;
  };
  std::string text = "<?xml version='1.0'?>\n<!-- first -->\n<Data>\n";
  for (int i = 0; text.size() < 1500000; ++i) {
    const std::string n = std::to_string(i);
    text += "  <Row Id=\"" + n + "\" Name='row &amp; &#x263A; " + n + "'>text " + n +
            " &lt;here&gt;</Row>\n  <!-- between " + n + " -->\n";
    if (i % 997 == 0) text += "  <Long>" + std::string(70000, 'x') + "</Long>\n";
  }
  text += "</Data>\n";
  TiXmlDocument parsed;
  parsed.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc();

  std::string wiped = text;
  WipingReader reader(wiped);
  TiXmlDocument built;
  ASSERT_TRUE(BuildXmlTree(wiped.c_str(), built, &reader));
  EXPECT_GE(reader.m_calls, 4);
  EXPECT_EQ("", XmlTreeDifference(built, parsed));
}
