// The well-formedness check: what XML forbids (and what TinyXML would read otherwise) named at
// its line and column; well-formed documents taken, and read by the parser after it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostileInputs.h"
#include "XmlBuilder.h"
#include "XmlWellFormed.h"

using Pelux::kMaxXmlNesting;
using Pelux::XmlFaultText;
using Pelux::XmlWellFormedFault;
using testsupport::NestedElementsXml;

namespace {

struct Case {
  const char* name;
  std::string text;
  std::string says;  // XmlFaultText of the fault; empty for a well-formed text
};

std::string ManyAttributes(int count, const std::string& last) {
  std::string text = "<a";
  for (int i = 0; i < count; ++i) text += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
  return text + " " + last + "/>";
}

const std::string kComment = "\"--\" inside a comment (a comment holds \"--\" only in its closing \"-->\")";

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a plain document",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data a=\"1\" b='2'>\n  <x/>t &amp; &#233;&#x20AC;\n</Data>\n", ""},
      {"a mark, comments, instructions and a document type",
       "\xEF\xBB\xBF<!DOCTYPE Data SYSTEM \"d.dtd\">\n<?note x?>\n<!-- c - d --><Data><![CDATA[<raw> & ]]></Data>\n"
       "<!-- after -->\n",
       ""},
      {"names beyond ASCII", "<\xC3\xA9l\xC3\xA8ve _x='1' ns:y=\"2\"/>", ""},
      {"quotes of the other kind and markup characters",
       "<a v='say \"hi\"' w=\"it's\" x=\"1>0\">a>b ]] ]></a>", ""},
      {"a declaration of another byte encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", ""},
      {"nesting at the limit", NestedElementsXml(kMaxXmlNesting), ""},
      // Comments.
      {"a comment holding --", "<!-- a -- b -->\n<a/>", "line 1, column 8: " + kComment},
      {"a comment holding a comment", "<Data>\n<!-- old <!-- note --> -->\n</Data>",
       "line 2, column 12: " + kComment},
      {"a comment ending in --->", "<a><!-- x ---></a>", "line 1, column 11: " + kComment},
      {"a comment never closed", "<a/>\n<!-- open", "line 2, column 1: a comment that is never closed (no \"-->\")"},
      // Elements, counted over CR LF, CR and characters of several bytes.
      {"crossed elements", "<a><b></a></b>",
       "line 1, column 7: end tag </a> does not match the start tag <b> (line 1, column 4)"},
      {"an element never closed", "<a>\r\n  <b>\r\n  </b>\r\n",
       "line 4, column 1: the text ends inside the element <a> (line 1, column 1)"},
      {"lines ended by CR", "<a>\r\r \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</b>",
       "line 3, column 5: end tag </b> does not match the start tag <a> (line 1, column 1)"},
      {"an end tag at the top", "</a>", "line 1, column 1: end tag </a> before any element is open"},
      {"an end tag after the root", "<a/></a>", "line 1, column 5: end tag </a> after the end of the root element"},
      {"a second root element", "<a/>\n<b/>", "line 2, column 1: a second root element <b> (a document has one)"},
      {"text before the root", "text<a/>", "line 1, column 1: text before the root element"},
      {"text after the root", "<a/>\ntrailing", "line 2, column 1: text after the end of the root element"},
      {"no root", " \n <!-- only a comment -->", "line 2, column 25: no root element"},
      {"an empty text", "", "line 1, column 1: no root element"},
      {"< that starts no tag", "<a>1 < 2</a>",
       "line 1, column 6: \"<\" that starts no tag (write a \"<\" in text as &lt;)"},
      {"an element name beginning with a colon", "<:a/>",
       "line 1, column 1: an element name that begins with \":\" (TinyXML reads no element there)"},
      {"a name of two colons", "<a x:y:z='1'/>", "line 1, column 4: the name x:y:z holds more than one \":\""},
      {"a name beginning with U+FEFF", "<\xEF\xBB\xBFI/>",
       "line 1, column 2: a name that begins with U+FEFF (TinyXML would drop it as a byte-order mark)"},
      {"nesting beyond the limit", NestedElementsXml(kMaxXmlNesting + 1),
       "line 1, column 3001: element <e> nested more than 1000 levels deep"},
      // Attributes.
      {"an attribute twice", "<a x=\"1\" x=\"2\"/>", "line 1, column 10: attribute x of <a> given twice"},
      {"an attribute twice among many", ManyAttributes(40, "n33='again'"),
       "line 1, column 344: attribute n33 of <a> given twice"},
      {"attributes back to back", "<a x=\"1\"y=\"2\"/>", "line 1, column 9: no white space before attribute y of <a>"},
      {"an unquoted value", "<a x=1/>", "line 1, column 6: the value of attribute x of <a> not in quotes"},
      {"an attribute without value", "<a x></a>", "line 1, column 5: attribute x of <a> has no \"=\" and value"},
      {"< in a value", "<a x=\"1<2\"/>",
       "line 1, column 8: \"<\" inside the value of attribute x of <a> (write it as &lt;)"},
      {"a value never closed", "<a x=\"1/>",
       "line 1, column 6: the value of attribute x of <a> never closed by its quote"},
      // References and characters.
      {"an entity of no document type", "<a>&nbsp;</a>",
       "line 1, column 4: entity &nbsp; is not one of &amp; &lt; &gt; &quot; &apos;, the only ones read"},
      {"an entity in a value", "<a v=\"&foo;\"/>",
       "line 1, column 7: entity &foo; is not one of &amp; &lt; &gt; &quot; &apos;, the only ones read"},
      {"a bare &", "<a>a & b</a>", "line 1, column 6: \"&\" that starts no reference (write an \"&\" as &amp;)"},
      {"a reference to NUL", "<a>&#0;</a>", "line 1, column 4: character reference &#0; names no XML character"},
      {"a reference to a surrogate", "<a>&#xD800;</a>",
       "line 1, column 4: character reference &#xD800; names no XML character"},
      {"a reference past Unicode", "<a>&#1114112;</a>",
       "line 1, column 4: character reference &#1114112; names no XML character"},
      {"a reference without digits", "<a>&#x;</a>",
       "line 1, column 4: \"&#\" that starts no character reference (write an \"&\" as &amp;)"},
      {"]]> in text", "<a>x ]]> y</a>", "line 1, column 6: \"]]>\" in text (write its \">\" as &gt;)"},
      {"a control character", "<a>x\x01</a>", "line 1, column 5: character U+0001 is not allowed in XML"},
      {"U+FFFE", "<a>\xEF\xBF\xBE</a>", "line 1, column 4: character U+FFFE is not allowed in XML"},
      {"a byte that is not UTF-8", "<a>caf\xE9</a>", "line 1, column 7: a byte that is not UTF-8"},
      {"a NUL byte", std::string("<a>\0</a>", 8), "line 1, column 4: character U+0000 is not allowed in XML"},
      // CDATA, declarations, document types, instructions.
      {"CDATA outside the root", "<![CDATA[x]]><a/>", "line 1, column 1: a CDATA section outside the root element"},
      {"CDATA never closed", "<a><![CDATA[x</a>",
       "line 1, column 4: a CDATA section that is never closed (no \"]]>\")"},
      {"a declaration not at the start", " <?xml version=\"1.0\"?><a/>",
       "line 1, column 2: an XML declaration (<?xml ...?>) that is not at the very start of the text"},
      {"a declaration without version", "<?xml encoding=\"UTF-8\"?><a/>",
       "line 1, column 7: the XML declaration does not begin with its version"},
      {"a declaration of UTF-16", "<?xml version=\"1.0\" encoding=\"utf-16\"?><a/>",
       "line 1, column 21: the declaration says encoding=\"utf-16\", but the text is UTF-8 (make it "
       "encoding=\"UTF-8\")"},
      {"a declaration out of order", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>",
       "line 1, column 38: \"encoding\" out of place in the XML declaration"},
      {"a declaration never closed", "<?xml version=\"1.0\" <a/>",
       "line 1, column 21: the XML declaration not closed by \"?>\""},
      {"a document type after the root", "<a/><!DOCTYPE a>",
       "line 1, column 5: a document type inside or after the root element"},
      {"a document type with an internal subset", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
       "line 1, column 13: a document type with an internal subset (TinyXML would end it at its first \">\")"},
      {"an instruction holding >", "<?php if (a > b) ?><a/>",
       "line 1, column 1: a processing instruction holding \">\" (TinyXML would end it there)"},
      {"an instruction of a target beginning with xml", "<?xmlversion?><a/>",
       "line 1, column 1: a processing instruction whose target begins with \"xml\" (TinyXML would "
       "read it as a declaration)"},
      {"a document type holding >", "<!DOCTYPE a SYSTEM \"a>b.dtd\"><a/>",
       "line 1, column 1: a document type holding \">\" before its end (TinyXML would end it there)"},
      {"an instruction never closed", "<a><?pi x</a>",
       "line 1, column 4: a processing instruction that is never closed (no \"?>\")"},
      {"<! that starts nothing known", "<a><!ELEMENT a></a>",
       "line 1, column 4: \"<!\" that starts no comment, CDATA section or document type"},
  };
  return cases;
}

}  // namespace

TEST(XmlWellFormed, NamesTheFirstFaultAtItsLineAndColumn) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Pelux::XmlFault fault = XmlWellFormedFault(c.text.data(), c.text.size(), kMaxXmlNesting);
    EXPECT_EQ(c.says, fault ? XmlFaultText(fault) : std::string());
    // What is taken, TinyXML reads.
    if (!fault) {
      TiXmlDocument document;
      EXPECT_TRUE(Pelux::ParseXmlText(c.text.c_str(), document));
      EXPECT_NE(nullptr, document.RootElement());
    }
  }
}

// The check reads no byte past the length it is given: a text cut anywhere is judged as cut.
TEST(XmlWellFormed, ReadsOnlyTheBytesGiven) {
  const std::string text = "<?xml version='1.0'?><a x='1'><!-- c --><![CDATA[d]]>&amp;<?p q?></a>";
  for (size_t length = 0; length < text.size(); ++length) {
    const std::vector<char> cut(text.begin(), text.begin() + static_cast<long>(length));
    EXPECT_TRUE(XmlWellFormedFault(cut.data(), cut.size(), kMaxXmlNesting)) << length;
  }
  EXPECT_FALSE(XmlWellFormedFault(text.data(), text.size(), kMaxXmlNesting));
}
