// docs/catalog.md held to the library: the table of its conventions, the table of secure
// deletion's modes and every call of "One call each" after the start-up the page shows, each
// made on the shipped tables in the sandbox as the page writes it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DocPages.h"
#include "ErrorInfo.h"
#include "Pelux.h"
#include "Runtime.h"
#include "Sandbox.h"
#include "SoftwareVersion.h"
#include "ShippedFixture.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace shippedtables;
using docpages::Matches;
using docpages::Unquoted;
using testsupport::RunInSandbox;

namespace {

std::wstring Wide(const std::string& text) { return CStringUtils::StringToWString(text); }

std::string Trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsInteger(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtol(text.c_str(), &end, 10);
  return *end == '\0';
}

int Integer(const std::string& text) {
  EXPECT_TRUE(IsInteger(text)) << "not a number: " << text;
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// A value written as toString writes it, made: digits are integers, other texts wide texts.
typeProperty Made(const std::string& written, size_t& at, const char* stops) {
  typeProperty value;
  if (at < written.size() && (written[at] == '<' || written[at] == '[')) {
    const bool list = written[at] == '<';
    const char close = list ? '>' : ']';
    if (list)
      value.changeTypeToVec();
    else
      value.changeTypeToMap();
    ++at;
    while (at < written.size() && written[at] != close) {
      if (list) {
        value.addVecVal(Made(written, at, ",>"));
      } else {
        const std::string::size_type equals = written.find('=', at);
        const std::string key = written.substr(at, equals - at);
        at = equals + 1;
        value.addMapVal(Wide(key), Made(written, at, ",]"));
      }
      if (at < written.size() && written[at] == ',') ++at;
    }
    ++at;
    return value;
  }
  const std::string::size_type end = written.find_first_of(stops, at);
  const std::string text = written.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? written.size() : end;
  if (IsInteger(text)) return typeProperty(Integer(text));
  return typeProperty(Wide(text));
}

// An `out` cell: "none" (a null pointer), "empty" or a written value.
struct OutCell {
  bool null = false;
  bool empty = false;
  std::string written;
};

OutCell ReadOut(const std::string& cell) {
  OutCell out;
  out.null = cell == "none";
  out.empty = cell == "empty";
  out.written = Unquoted(cell);
  return out;
}

// An `in` cell: "none" or entries `"Key" = 11` / `"Key" = "text"` joined by "; ".
bool ReadIn(const std::string& cell, typeProperty& in) {
  if (cell == "none") return false;
  in.changeTypeToMap();
  std::string::size_type start = 0;
  while (start < cell.size()) {
    std::string::size_type end = cell.find("; \"", start);
    const std::string entry = cell.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? cell.size() : end + 2;
    const std::string::size_type keyEnd = entry.find("\" = ");
    EXPECT_TRUE(entry.size() > 1 && entry[0] == '"' && keyEnd != std::string::npos) << entry;
    if (keyEnd == std::string::npos) continue;
    const std::string key = entry.substr(1, keyEnd - 1);
    const std::string value = entry.substr(keyEnd + 4);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      in.addMapVal(Wide(key), Wide(value.substr(1, value.size() - 2)));
    else
      in.addMapVal(Wide(key), Integer(value));
  }
  return true;
}

// A call cell: "`Pelux_InvokeMethod` N" (through the dispatcher) or a catalog function's name
// (called directly, found where Pelux_Init registered it).
struct Call {
  bool invoke = false;
  int method = 0;
  ImplementationFunction function = nullptr;
};

Call ReadCall(const std::string& cell) {
  Call call;
  const std::string head = Trimmed(cell.substr(0, cell.find(',')));
  if (head.rfind("`Pelux_InvokeMethod` ", 0) == 0) {
    call.invoke = true;
    call.method = Integer(head.substr(21));
    return call;
  }
  void* address = nullptr;
  EXPECT_EQ(0, Pelux::rtLdrItemAddressStatic(L"PeluxCore", Wide(Unquoted(head)), address)) << head;
  call.function = reinterpret_cast<ImplementationFunction>(address);
  return call;
}

int Make(const Call& call, typeProperty* in, typeProperty* out) {
  if (call.invoke) return Pelux_InvokeMethod(0, -1, call.method, L"", in, out, nullptr);
  if (call.function == nullptr) return 1;
  const Pelux::CSoftwareVersion version(L"0");
  CErrorInfo::clear();  // a fresh trail, as Pelux_InvokeMethod starts one
  return call.function(0, -1, 0, &version, in, out);
}

bool BeforeInit(const std::vector<std::string>& row) {
  return row.size() > 1 && row[1].find("before `Pelux_Init`") != std::string::npos;
}

// One row of the conventions' table, made.
void CheckConvention(const std::vector<std::string>& row) {
  ASSERT_EQ(7u, row.size());
  SCOPED_TRACE(row[0] + " | " + row[1] + " | " + row[2]);
  const Call call = ReadCall(row[1]);
  typeProperty in;
  const bool hasIn = ReadIn(row[2], in);
  const OutCell before = ReadOut(row[3]);
  typeProperty out;
  if (!before.null && !before.empty) {
    size_t at = 0;
    out = Made(before.written, at, "");
  }
  int code = 0;
  std::wstring trail;
  const int result = Make(call, hasIn ? &in : nullptr, before.null ? nullptr : &out);
  Pelux_GetLastErrorInfo(code, trail);
  EXPECT_EQ(Integer(row[4]), result);
  if (!row[5].empty()) {
    EXPECT_EQ(Integer(row[5]), code) << CStringUtils::WStringToString(trail);
  }
  const OutCell after = ReadOut(row[6]);
  if (after.null) return;
  if (after.empty) {
    EXPECT_EQ(0, out.getType()) << CStringUtils::WStringToString(out.toString());
  } else {
    EXPECT_TRUE(Matches(after.written, out))
        << "out: " << CStringUtils::WStringToString(out.toString());
  }
}

}  // namespace

TEST(CatalogDocument, EveryConventionHoldsAsWritten) {
  RunInSandbox([] {
    const auto rows = docpages::TableRows(docpages::Section("catalog.md", "## Conventions"));
    for (const auto& row : rows)
      if (BeforeInit(row)) CheckConvention(row);
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    for (const auto& row : rows)
      if (!BeforeInit(row)) CheckConvention(row);
    Pelux_Deinit();
  });
}

namespace {

const char kTarget[] = "/tmp/catalog-doc/target";
const char kLinkedFile[] = "/tmp/catalog-doc/linked";

// What each row of the secure deletion's table lays out at the target.
struct Standing {
  const char* row;
  std::function<void()> layOut;
};

const std::vector<Standing>& StandingThings() {
  static const std::vector<Standing> things = {
      {"a regular file", [] { testsupport::WriteFile(kTarget, "secret"); }},
      {"a link to a file",
       [] {
         testsupport::WriteFile(kLinkedFile, "kept");
         ASSERT_EQ(0, ::symlink(kLinkedFile, kTarget));
       }},
      {"an empty folder", [] { testsupport::MakeDirs(kTarget); }},
      {"a folder with a file in it",
       [] { testsupport::WriteFile(std::string(kTarget) + "/inside", "x"); }},
      {"a pipe", [] { ASSERT_EQ(0, ::mkfifo(kTarget, 0600)); }},
      {"a device node", [] { ASSERT_EQ(0, ::mknod(kTarget, S_IFCHR | 0600, makedev(1, 3))); }},
      {"nothing", [] {}},
  };
  return things;
}

// Every integer written in a text ("modes 1, 2 and 3" gives 1, 2, 3).
std::vector<int> IntegersIn(const std::string& text) {
  std::vector<int> found;
  for (std::string::size_type at = 0; at < text.size();) {
    const bool minus = text[at] == '-' && at + 1 < text.size() && std::isdigit(text[at + 1]);
    if (!minus && !std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    char* end = nullptr;
    found.push_back(static_cast<int>(std::strtol(text.c_str() + at, &end, 10)));
    at = static_cast<std::string::size_type>(end - text.c_str());
  }
  return found;
}

}  // namespace

TEST(CatalogDocument, SecureDeletionDoesWhatItsTableSays) {
  RunInSandbox([] {
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    const auto section = docpages::Section("catalog.md", "## Secure deletion");
    const auto header = docpages::TableHeader(section);
    for (const auto& row : docpages::TableRows(section)) {
      ASSERT_EQ(header.size(), row.size());
      const auto thing = std::find_if(StandingThings().begin(), StandingThings().end(),
                                      [&](const Standing& s) { return row[0] == s.row; });
      ASSERT_NE(StandingThings().end(), thing) << "a row the test cannot lay out: " << row[0];
      for (size_t column = 1; column < row.size(); ++column) {
        const std::string& cell = row[column];
        const std::vector<int> modes = IntegersIn(header[column]);
        ASSERT_FALSE(modes.empty()) << header[column];
        for (int mode : modes) {
          SCOPED_TRACE(row[0] + ", mode " + std::to_string(mode) + ": " + cell);
          testsupport::MakeDirs("/tmp/catalog-doc");
          thing->layOut();
          typeProperty in;
          in.addMapVal(L"TARGET", Wide(kTarget));
          in.addMapVal(L"MODE", mode);
          typeProperty out;
          const std::string::size_type colon = cell.rfind(": ");
          EXPECT_EQ(Integer(colon == std::string::npos ? cell : cell.substr(colon + 2)),
                    Pelux_InvokeMethod(0, -1, 122, L"", &in, &out, nullptr));
          const bool removed = cell.find("removed") != std::string::npos;
          const bool left = cell.find("left") != std::string::npos;
          if (removed) {
            EXPECT_FALSE(testsupport::PathExists(kTarget));
          } else if (left) {
            EXPECT_TRUE(testsupport::PathExists(kTarget));
          }
          if (cell.find("its file left") != std::string::npos) {
            EXPECT_EQ("kept", testsupport::ReadFile(kLinkedFile));
          }
          std::filesystem::remove_all("/tmp/catalog-doc");
        }
      }
    }
    Pelux_Deinit();
  });
}

namespace {

// One call of "One call each": the inputs added before it, the method and the comment after it.
struct Example {
  typeProperty in;
  bool withIn = false;
  int method = 0;
  std::string comment;
};

// The calls of a code block of the page, in order.
std::vector<Example> Examples(const std::vector<std::string>& block) {
  std::vector<Example> examples;
  Example next;
  bool open = false;  // the last call's comment may go on in the lines below it
  for (const std::string& raw : block) {
    const std::string line = Trimmed(raw);
    const std::string::size_type slashes = line.find("//");
    const std::string code = Trimmed(line.substr(0, slashes));
    const std::string comment =
        slashes == std::string::npos ? std::string() : Trimmed(line.substr(slashes + 2));
    if (code.empty()) {
      if (open && !comment.empty()) examples.back().comment += comment;
      if (comment.empty()) open = false;
      continue;
    }
    open = false;
    if (code.rfind("in.addMapVal(L\"", 0) == 0) {
      const std::string::size_type keyEnd = code.find('"', 15);
      const std::string key = code.substr(15, keyEnd - 15);
      std::string value = Trimmed(code.substr(keyEnd + 2));
      value = value.substr(0, value.rfind(");"));
      if (value.rfind("L\"", 0) == 0)
        next.in.addMapVal(Wide(key), Wide(value.substr(2, value.size() - 3)));
      else
        next.in.addMapVal(Wide(key), Integer(value));
      continue;
    }
    const std::string call = "Pelux_InvokeMethod(0, -1, ";
    EXPECT_EQ(0u, code.rfind(call, 0)) << "not an example call: " << code;
    if (code.rfind(call, 0) != 0) continue;
    next.method = Integer(code.substr(call.size(), 3));
    next.withIn = code.find("&in,") != std::string::npos;
    next.comment = comment;
    examples.push_back(next);
    next = Example();
    open = true;
  }
  return examples;
}

void CheckExample(const Example& example) {
  SCOPED_TRACE(std::to_string(example.method) + ": " + example.comment);
  typeProperty in = example.in;
  std::wstring target;
  if (in.getMapVal(std::wstring(L"TARGET"), target) == 0)
    testsupport::WriteFile(CStringUtils::WStringToString(target), "an old report");
  typeProperty out;
  const int result =
      Pelux_InvokeMethod(0, -1, example.method, L"", example.withIn ? &in : nullptr, &out, nullptr);
  int code = 0;
  std::wstring trail;
  Pelux_GetLastErrorInfo(code, trail);

  const std::string& comment = example.comment;
  if (comment.rfind("out", 0) == 0) {
    EXPECT_EQ(0, result);
    // "out: <value>", or "out, with ...: <value>" over several lines.
    const std::string written = Trimmed(comment.substr(comment.find(':') + 1));
    EXPECT_TRUE(Matches(written, out)) << "out: " << CStringUtils::WStringToString(out.toString());
    return;
  }
  EXPECT_EQ(Integer(comment.substr(0, comment.find(';'))), result);
  const std::string trailCode = "the trail's first code: ";
  if (comment.find(trailCode) != std::string::npos) {
    EXPECT_EQ(Integer(comment.substr(comment.find(trailCode) + trailCode.size())), code);
  }
  if (comment.find("the file is gone") != std::string::npos) {
    EXPECT_FALSE(testsupport::PathExists(CStringUtils::WStringToString(target)));
  }
}

}  // namespace

TEST(CatalogDocument, EveryExampleCallAnswersAsWritten) {
  RunInSandbox([] {
    // The installed product of the example of 115.
    ASSERT_EQ(0, docpages::RunShellLines(docpages::CodeBlock(
                     docpages::Section("detection.md", "## A recipe: one product laid out by hand"),
                     "sh")));
    // The first block starts the framework as a host does; the calls follow in the others.
    const auto section = docpages::Section("catalog.md", "## One call each");
    size_t registered = 0;
    StartAsWritten(docpages::CodeBlock(section, "cpp", 0), BuiltDataFolder(), registered);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(ModuleCount(), registered) << "the start-up leaves a product module out";
    size_t calls = 0;
    for (size_t block = 1;; ++block) {
      const std::vector<std::string> lines = docpages::CodeBlock(section, "cpp", block);
      if (lines.empty()) break;
      for (const Example& example : Examples(lines)) {
        CheckExample(example);
        ++calls;
      }
    }
    EXPECT_LT(0u, calls) << "no example calls";
    Pelux_Deinit();
  });
}
