// The texts of the result codes: the table of docs/errors.md and the shipped Errors rows are the
// same list, and Pelux_GetErrorDescription answers every listed code from the shipped tables.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Sandbox.h"
#include "ShippedFixture.h"
#include "StringUtils.h"

using namespace shippedtables;
using testsupport::RunInSandbox;

namespace {

using CodeTexts = std::vector<std::pair<int, std::string>>;

std::string Trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The lines "| code | name | text |" of the section "## The texts of the codes", in order.
CodeTexts DocumentedTexts() {
  std::istringstream doc(testsupport::ReadFile(std::string(VELMORA_DOCS_DIR) + "/errors.md"));
  CodeTexts texts;
  bool inSection = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## The texts of the codes";
    if (!inSection || line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::string::size_type start = 1;
    for (std::string::size_type bar; (bar = line.find('|', start)) != std::string::npos;
         start = bar + 1)
      cells.push_back(Trimmed(line.substr(start, bar - start)));
    if (cells.size() != 3 || cells[0] == "code") continue;
    char* end = nullptr;
    const long code = std::strtol(cells[0].c_str(), &end, 10);
    EXPECT_TRUE(!cells[0].empty() && *end == '\0') << "not a code: " << line;
    texts.emplace_back(static_cast<int>(code), cells[2]);
  }
  return texts;
}

// The Error rows of the built tables, in order.
CodeTexts ShippedTexts() {
  TiXmlDocument document;
  document.Parse(BuiltTablesXml().c_str());
  EXPECT_FALSE(document.Error()) << document.ErrorDesc();
  CodeTexts texts;
  const TiXmlHandle errors =
      TiXmlHandle(&document).FirstChild("Data").FirstChild("Tables").FirstChild("Errors");
  for (const TiXmlElement* row = errors.FirstChild("Error").ToElement(); row != nullptr;
       row = row->NextSiblingElement("Error")) {
    int code = 0;
    EXPECT_EQ(TIXML_SUCCESS, row->QueryIntAttribute("ErrorCode", &code)) << row->Row();
    const char* text = row->Attribute("ErrorDesc");
    texts.emplace_back(code, text != nullptr ? text : "");
  }
  return texts;
}

}  // namespace

TEST(ErrorTexts, DocumentAndShippedRowsAreTheSameList) {
  const CodeTexts documented = DocumentedTexts();
  ASSERT_FALSE(documented.empty()) << "no table under \"## The texts of the codes\"";
  EXPECT_EQ(documented, ShippedTexts());
}

TEST(ErrorTexts, EveryDocumentedCodeIsDescribedAndAnUnlistedOneIsNot) {
  RunInSandbox([] {
    // No tables loaded yet: no text, -14.
    std::wstring before = L"untouched";
    EXPECT_EQ(-14, Pelux_GetErrorDescription(0, before));
    EXPECT_EQ(L"untouched", before);
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    for (const auto& [code, text] : DocumentedTexts()) {
      std::wstring description;
      EXPECT_EQ(0, Pelux_GetErrorDescription(code, description)) << code;
      EXPECT_EQ(CStringUtils::StringToWString(text), description) << code;
    }
    // A code of Pelux_Defs.h that nothing returns has no row.
    std::wstring description = L"untouched";
    EXPECT_EQ(-6, Pelux_GetErrorDescription(-5, description));
    EXPECT_EQ(L"untouched", description);
    Pelux_Deinit();
    EXPECT_EQ(-14, Pelux_GetErrorDescription(0, description));
  });
}
