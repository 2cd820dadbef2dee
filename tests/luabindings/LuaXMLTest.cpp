// XML reading and sleeping for scripts, driven from script text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "FileUtils.h"
#include "ScriptTestSupport.h"
#include "TestHelpers.h"

using luabindings::Script;

namespace {

// A script function `shape(t)` writing a parsed table as text: name, sorted attributes, the
// children in brackets, and n.
const char kShape[] = R"lua(
  function shape(t)
    if type(t) == "string" then return string.format("%q", t) end
    local out = {}
    if t.name then out[#out + 1] = t.name end
    if t.attr then
      local keys = {}
      for k in pairs(t.attr) do keys[#keys + 1] = k end
      table.sort(keys)
      for _, k in ipairs(keys) do out[#out + 1] = k .. "=" .. string.format("%q", t.attr[k]) end
    end
    local children = {}
    for i = 1, (t.n or 0) do children[#children + 1] = shape(t[i]) end
    out[#out + 1] = "[" .. table.concat(children, ",") .. "]"
    out[#out + 1] = "n=" .. tostring(t.n)
    return "{" .. table.concat(out, " ") .. "}"
  end
)lua";

class LuaXML : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ("", script.Run(kShape)); }
  // The shape of LuaXML_ParseString(text), or the error.
  std::string ShapeOf(const std::string& text) {
    script.Set("text", text);
    std::string error = script.Run("result = shape(LuaXML_ParseString(text))");
    if (!error.empty()) return "error: " + error;
    lua_getglobal(script.L, "result");
    std::string shape = lua_tostring(script.L, -1);
    lua_pop(script.L, 1);
    return shape;
  }
  Script script;
};

TEST_F(LuaXML, TablesFollowTheDocument) {
  // The document table has no name; comments and declarations take no position.
  EXPECT_EQ("{[{a x=\"1\" [{b [] n=nil},\"hi\"] n=2}] n=1}", ShapeOf("<a x=\"1\"><b/>hi<!--c--></a>"));
  EXPECT_EQ("", script.Run(R"lua(
    local doc = LuaXML_ParseString('<a x="1"><b/>hi<!--c--></a>')
    assert(doc.name == nil and doc.attr == nil and doc.n == 1)
    local a = doc[1]
    assert(a.name == "a" and a.attr.x == "1" and type(a.attr.x) == "string")
    assert(a[1].name == "b" and a[1].n == nil and a[1].attr == nil and a[2] == "hi" and a.n == 2)
  )lua"));
  const struct {
    const char* xml;
    const char* shape;
  } cases[] = {
      {"<a><!--only--></a>", "{[{a [] n=0}] n=1}"},
      {"<?xml version=\"1.0\"?><!-- x --><r k='v' j=\"w\">t<![CDATA[<c>]]>u</r>",
       "{[{r j=\"w\" k=\"v\" [\"t\",\"<c>\",\"u\"] n=3}] n=1}"},
      {"<r>a &amp; b<e/>  <f g=\"&lt;\">x</f></r>",
       "{[{r [\"a & b\",{e [] n=nil},{f g=\"<\" [\"x\"] n=1}] n=3}] n=1}"},
      // parse errors are not reported: what was built before them stays
      {"<a><b>x</a>", "{[{a [{b [\"x\"] n=1}] n=1}] n=1}"},
      {"", "{[] n=nil}"},
      {"not xml", "{[] n=nil}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shape, ShapeOf(c.xml)) << c.xml;
}

TEST_F(LuaXML, ArgumentsAreTextsOrNumbers) {
  EXPECT_EQ("", script.Run(R"lua(
    for _, f in ipairs({"LuaXML_ParseString", "LuaXML_ParseFile"}) do
      local ok, err = pcall(_G[f])
      assert(not ok and err:find("bad argument #1 to '.-' %(string expected, got no value%)"), err)
      ok, err = pcall(_G[f], {})
      assert(not ok and err:find("bad argument #1"), err)
    end
    local doc = LuaXML_ParseString(5)
    assert(type(doc) == "table" and next(doc) == nil)
  )lua"));
}

TEST_F(LuaXML, DeepNestingIsRefusedBeforeParsing) {
  auto nested = [](int depth, const std::string& inner = "") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  script.Set("ok1000", nested(1000));
  script.Set("ok999", nested(999, "<leaf/>"));
  script.Set("deep1001", nested(1000, "<leaf/>"));
  script.Set("deep", nested(200000));
  // After a UTF-8 declaration a lead byte takes the bytes after it, so the end tag below is
  // text to the parser, and the nesting after it counts from inside <r>.
  script.Set("hidden", "<?xml version=\"1.0\"?><r>\xE0</r>" + nested(1000) + "</r>");
  // Without a declaration the same bytes are read one by one: <r> is closed.
  script.Set("plain", "<r>\xE0</r>" + nested(1000));
  // A quoted '>' inside the declaration does not end it.
  script.Set("quoted", "<?xml version=\"1>\" ?><!--x-->" + nested(1001));
  // The parser decodes entities in the declared encoding's name: this one says UTF-8, so each
  // lead byte hides the end tag after it and every <r> nests inside the one before.
  std::string entityEncoding = "<?xml version=\"1.0\" encoding=\"&#85;TF-8\"?>";
  for (int i = 0; i < 1001; ++i) entityEncoding += "<r>\xE0</r>";
  script.Set("entityEncoding", entityEncoding);
  // Reading UTF-8, the parser passes over a byte-order mark before an element's name.
  script.Set("markedName", "<?xml version=\"1.0\"?><\xEF\xBB\xBFr></r>" + nested(1001));
  // The parser stops at a second attribute of the same name: nothing after it is nested.
  script.Set("twice", "<r a='1' a='2'>" + nested(1001) + "</r>");
  EXPECT_EQ("", script.Run(R"lua(
    local function depth(t)
      local d = 0
      while type(t[1]) == "table" do d = d + 1; t = t[1] end
      return d
    end
    assert(depth(LuaXML_ParseString(ok1000)) == 1000)
    assert(depth(LuaXML_ParseString(ok999)) == 1000)
    for _, text in ipairs({deep1001, deep, hidden, quoted, entityEncoding, markedName}) do
      local ok, err = pcall(LuaXML_ParseString, text)
      assert(not ok and err:find("XML document nested deeper than 1000 levels"), tostring(err))
    end
    local doc = LuaXML_ParseString(plain)
    assert(doc.n == 2 and doc[1].name == "r" and depth(doc[2]) == 999)
    doc = LuaXML_ParseString(twice)
    assert(doc.n == 1 and doc[1].name == "r" and doc[1].attr.a == "1" and doc[1].n == nil)
  )lua"));
}

TEST_F(LuaXML, FilesAreReadAsRegularFilesOnly) {
  testsupport::TempFolder folder;
  {
    std::ofstream out(folder / "doc.xml", std::ios::binary);
    out << "<?xml version=\"1.0\"?>\r\n<r>\r\n<i v=\"a\r\nb\rc\">t</i>\r\n</r>\r\n";
  }
  ASSERT_EQ(0, mkfifo((folder / "pipe.xml").c_str(), 0600));
  ASSERT_EQ(0, symlink((folder / "doc.xml").c_str(), (folder / "link.xml").c_str()));
  script.Set("file", folder / "doc.xml");
  script.Set("missing", folder / "missing.xml");
  script.Set("pipe", folder / "pipe.xml");
  script.Set("link", folder / "link.xml");
  script.Set("dir", folder.path());
  EXPECT_EQ("", script.Run(R"lua(
    local doc = LuaXML_ParseFile(file)
    assert(doc.n == 1 and doc[1].name == "r" and doc[1].n == 1 and doc[1][1].name == "i")
    assert(doc[1][1].attr.v == "a\nb\nc" and doc[1][1][1] == "t")
    for _, p in ipairs({missing, pipe, link, dir}) do
      local t = LuaXML_ParseFile(p)
      assert(type(t) == "table" and next(t) == nil, p)
    end
  )lua"));
}

// A file is parsed only up to the cap of a script's XML document; one byte more is not read and
// gives the empty table of a file that cannot be read.
TEST_F(LuaXML, FilesAreReadUpToTheCap) {
  testsupport::TempFolder folder;
  const size_t cap = static_cast<size_t>(CFileUtils::kMaxScriptXmlSize);
  const std::string head = "<r a=\"1\">", tail = "</r>";
  for (size_t size : {cap, cap + 1}) {
    {
      std::ofstream out(folder / "big.xml", std::ios::binary | std::ios::trunc);
      out << head << std::string(size - head.size() - tail.size(), ' ') << tail;
    }
    script.Set("file", folder / "big.xml");
    script.Set("whole", size == cap ? "yes" : "no");
    EXPECT_EQ("", script.Run(R"lua(
      local doc = LuaXML_ParseFile(file)
      if whole == "yes" then
        assert(doc.n == 1 and doc[1].name == "r" and doc[1].attr.a == "1")
      else
        assert(type(doc) == "table" and next(doc) == nil)
      end
    )lua")) << size;
  }
}

TEST_F(LuaXML, SleepReturnsItsArgument) {
  EXPECT_EQ("", script.Run(R"lua(
    assert(System_Sleep(0) == 0 and System_Sleep(-5000) == -5000 and System_Sleep(1) == 1)
    local t = {}
    local a, b, c = 1, System_Sleep(t), 3
    assert(a == 1 and b == t and c == 3)
    assert(select("#", System_Sleep()) == 1 and System_Sleep("x") == "x")
  )lua"));
}

}  // namespace
