// docs/detection.md held to the library: its recipe run as written, its start-up included, the
// places it says applications are looked for, and its tables of products against the shipped
// tables, each row of the identifier table laid out and found with 115.
#include <gtest/gtest.h>

#include <tinyxml.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DocPages.h"
#include "Pelux.h"
#include "Sandbox.h"
#include "ShippedFixture.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace shippedtables;
using docpages::Split;
using docpages::Unquoted;
using testsupport::RunInSandbox;

namespace {

const int kInstalledProducts = 115;
const int kAntivirus = 9;
const int kEsetNod32 = 39000;

std::string Narrow(const std::wstring& text) { return CStringUtils::WStringToString(text); }

// The words of a cell written in backticks, in order.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> words;
  for (std::string::size_type open = cell.find('`'); open != std::string::npos;) {
    const std::string::size_type close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    words.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return words;
}

// The (product id, version) pairs 115 answers for an interface.
std::vector<std::pair<int, std::string>> Installed(int interfaceId) {
  typeProperty answer;
  EXPECT_EQ(0, AskCatalog(kInstalledProducts, L"Security Interface ID", interfaceId, answer));
  std::vector<std::pair<int, std::string>> found;
  int count = 0;
  answer.getVecSize(count);
  for (int i = 0; i < count; ++i) {
    typeProperty element;
    answer.getVecVal(i, element);
    int id = 0;
    std::wstring version;
    element.getMapVal(std::wstring(L"Product ID"), id);
    element.getMapVal(std::wstring(L"Product version"), version);
    found.emplace_back(id, Narrow(version));
  }
  return found;
}

bool Lists(int interfaceId, int product) {
  const auto found = Installed(interfaceId);
  return std::any_of(found.begin(), found.end(), [&](const auto& p) { return p.first == product; });
}

// ---- the shipped tables as the page describes them ----

// A window as the page writes it: "4–5", "–1", "10.5–", "any".
std::string WindowText(const std::string& bottom, const std::string& top) {
  auto open = [](const std::string& bound) {
    return bound.find_first_not_of("0.") == std::string::npos;
  };
  if (open(bottom) && open(top)) return "any";
  return (open(bottom) ? "" : bottom) + "\u2013" + (open(top) ? "" : top);
}

struct ShippedProduct {
  std::string name;
  // "9: 4–5, 7–8; 1: 13–14": the windows of each interface, in table order.
  std::string listedUnder;
  bool hasVersionRow = false;
  std::vector<std::string> identifiers;  // of every version row, in order
};

std::map<std::string, ShippedProduct> ShippedProducts() {
  TiXmlDocument document;
  document.Parse(BuiltTablesXml().c_str());
  EXPECT_FALSE(document.Error()) << document.ErrorDesc();
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> inputs;
  for (const TiXmlElement* row : Rows(document, "Inputs", "Input"))
    inputs[Attr(row, "InputId")].emplace_back(Attr(row, "InputName"), Attr(row, "InputValue"));

  std::map<std::string, ShippedProduct> products;
  for (const TiXmlElement* row : Rows(document, "Products", "Product"))
    if (Attr(row, "ProdId") != "0") products[Attr(row, "ProdId")].name = Attr(row, "ProdName");

  std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> windows;
  for (const TiXmlElement* row : Rows(document, "ImplementationsForMethods", "ImplForMethod")) {
    const std::string product = Attr(row, "ProdId");
    if (product == "0") continue;  // the framework itself
    const std::string interfaceId = Attr(row, "SecIntId");
    if (interfaceId == "0" && Attr(row, "MethodId") == "3") {
      products[product].hasVersionRow = true;
      for (const std::string& id : Split(Attr(row, "InputIds"), ","))
        for (const auto& input : inputs[id])
          if (input.first == "PRODUCT_BUNDLE_ID" || input.first == "BUNDLE_ID")
            for (const std::string& identifier : Split(input.second, "|"))
              products[product].identifiers.push_back(identifier);
      continue;
    }
    if (interfaceId == "0" || interfaceId == "-1") continue;
    auto& byInterface = windows[product];
    auto entry = std::find_if(byInterface.begin(), byInterface.end(),
                              [&](const auto& e) { return e.first == interfaceId; });
    if (entry == byInterface.end()) {
      byInterface.emplace_back(interfaceId, std::vector<std::string>());
      entry = byInterface.end() - 1;
    }
    const std::string window = WindowText(Attr(row, "BottomVer"), Attr(row, "TopVer"));
    if (std::find(entry->second.begin(), entry->second.end(), window) == entry->second.end())
      entry->second.push_back(window);
  }
  for (auto& [product, byInterface] : windows) {
    std::string text;
    for (const auto& [interfaceId, list] : byInterface) {
      text += (text.empty() ? "" : "; ") + interfaceId + ":";
      for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : " ") + list[i];
    }
    products[product].listedUnder = text;
  }
  return products;
}

// The rows of one of the page's product tables.
std::vector<std::vector<std::string>> ProductRows(const std::string& heading) {
  return docpages::TableRows(docpages::Section("detection.md", heading));
}

const char kByIdentifier[] = "### Found by an application's identifier";
const char kOtherwise[] = "### Found otherwise";
const char kNever[] = "### Never found";
const char kRecipe[] = "## A recipe: one product laid out by hand";

// A version inside the first window of the first interface of "9: 4–5, 7–8; ...".
std::pair<int, std::string> FirstInterfaceAndVersion(const std::string& listedUnder) {
  const std::string::size_type colon = listedUnder.find(':');
  const int interfaceId = std::atoi(listedUnder.substr(0, colon).c_str());
  std::string window = listedUnder.substr(colon + 2);
  window = window.substr(0, window.find_first_of(",;"));
  const std::string bottom = window == "any" ? "1" : window.substr(0, window.find("\u2013"));
  return {interfaceId, (bottom.empty() ? "0" : bottom) + ".5"};
}

// A stand-in for Spotlight: the bundles under /Applications that declare the identifier of a
// query "kMDItemCFBundleIdentifier == <identifier>".
void FakeSpotlight() {
  testsupport::FakeCommand("/usr/bin/mdfind",
                           "id=\"${1##* }\"\n"
                           "for app in /Applications/*.app; do\n"
                           "  grep -q \"<string>$id</string>\" \"$app/Contents/Info.plist\" && "
                           "echo \"$app\"\n"
                           "done\n"
                           "exit 0");
}

std::string EsetPlistVersion(const std::string& version) {
  return "\t<key>CFBundleVersion</key>\n\t<string>" + version + "</string>\n";
}

// Runs the recipe's commands, each "`new` for `old`" of `changes` made in them first, and
// compares 115's answer for `interface` with `written` ("empty": nothing).
void CheckRecipe(const std::vector<std::pair<std::string, std::string>>& changes,
                 const std::string& interfaceCell, const std::string& written) {
  SCOPED_TRACE("interface " + interfaceCell + ": " + written);
  RunInSandbox([&] {
    const auto section = docpages::Section("detection.md", kRecipe);
    std::vector<std::string> recipe = docpages::CodeBlock(section, "sh");
    ASSERT_FALSE(recipe.empty()) << "no recipe";
    for (const auto& [replacement, original] : changes) {
      bool changed = false;
      for (std::string& line : recipe) {
        const std::string::size_type at = line.find(original);
        if (at == std::string::npos) continue;
        line.replace(at, original.size(), replacement);
        changed = true;
      }
      ASSERT_TRUE(changed) << original << " is not in the recipe";
    }
    ASSERT_EQ(0, docpages::RunShellLines(recipe));

    size_t registered = 0;
    StartAsWritten(docpages::CodeBlock(section, "cpp"), BuiltDataFolder(), registered);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(ModuleCount(), registered) << "the start-up leaves a product module out";
    typeProperty answer;
    EXPECT_EQ(0, AskCatalog(kInstalledProducts, L"Security Interface ID",
                            std::atoi(interfaceCell.c_str()), answer));
    if (written == "empty") {
      EXPECT_EQ(0, answer.getType()) << Narrow(answer.toString());
    } else {
      EXPECT_TRUE(docpages::Matches(Unquoted(written), answer)) << Narrow(answer.toString());
    }
    Pelux_Deinit();
  });
}

}  // namespace

TEST(DetectionDocument, TheRecipeLaysOutAProductThat115Lists) {
  const auto section = docpages::Section("detection.md", kRecipe);
  for (const auto& row : docpages::TableRows(section, 0)) {
    ASSERT_EQ(2u, row.size());
    CheckRecipe({}, row[0], row[1]);
  }
  // The recipe changed by hand: "`new` for `old`".
  for (const auto& row : docpages::TableRows(section, 1)) {
    ASSERT_EQ(3u, row.size());
    const std::vector<std::string> words = Quoted(row[0]);
    ASSERT_EQ(2u, words.size()) << row[0];
    CheckRecipe({{words[0], words[1]}}, row[1], row[2]);
  }
}

// The recipe's start-up without its module registrations: the framework starts, but no product's
// version method runs, so 115 lists nothing until the modules are registered, as the page warns.
TEST(DetectionDocument, TheRecipeFindsNothingWithoutTheModules) {
  RunInSandbox([] {
    const auto section = docpages::Section("detection.md", kRecipe);
    ASSERT_EQ(0, docpages::RunShellLines(docpages::CodeBlock(section, "sh")));
    std::vector<std::string> startUp;
    std::vector<std::string> registrations;
    for (const std::string& line : docpages::CodeBlock(section, "cpp"))
      (IsRegistration(line) ? registrations : startUp).push_back(line);
    size_t registered = 0;
    StartAsWritten(startUp, BuiltDataFolder(), registered);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_FALSE(Lists(kAntivirus, kEsetNod32));
    StartAsWritten(registrations, BuiltDataFolder(), registered);
    EXPECT_EQ(ModuleCount(), registered);
    EXPECT_TRUE(Lists(kAntivirus, kEsetNod32));
    Pelux_Deinit();
  });
}

TEST(DetectionDocument, ApplicationsAreLookedForWhereThePageSays) {
  const auto rows = docpages::TableRows(docpages::Section("detection.md", "## Where applications are looked for"));
  for (const auto& row : rows) {
    ASSERT_EQ(2u, row.size());
    SCOPED_TRACE(row[0]);
    RunInSandbox([&row] {
      ::setenv("HOME", "/Users/tester", 1);
      std::string path = Quoted(row[0]).front();
      if (path.rfind("$HOME", 0) == 0) path = "/Users/tester" + path.substr(5);
      testsupport::MakeDirs("/Applications");
      const std::string plist = EsetPlistVersion("4.1.85");
      const std::string identifier =
          row[0].find("its identifier written") != std::string::npos ? Quoted(row[0]).back()
                                                                     : "com.sk.eset.EAV4";
      if (row[0].find("a link to a bundle elsewhere") != std::string::npos) {
        testsupport::MakeAppBundle("/Library/Elsewhere/ESET.app", identifier, "4.1.85", plist);
        testsupport::MakeDirs(std::filesystem::path(path).parent_path());
        ASSERT_EQ(0, ::symlink("/Library/Elsewhere/ESET.app", path.c_str()));
      } else if (row[0].find("an administrator's") != std::string::npos) {
        testsupport::LayOutMacApplications();
        testsupport::MakeAdministratorsBundle(path, identifier, "4.1.85", plist);
      } else {
        testsupport::MakeAppBundle(path, identifier, "4.1.85", plist);
      }
      if (row[0].find("its `Contents` another user's") != std::string::npos)
        testsupport::ChownTree(path + "/Contents", 65534);
      else if (row[0].find("another user's") != std::string::npos)
        testsupport::ChownTree(path, 65534);
      StartShipped(BuiltDataFolder());
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_EQ(row[1] == "yes", Lists(kAntivirus, kEsetNod32));
      Pelux_Deinit();
    });
  }
}

TEST(DetectionDocument, ProductTablesAreTheShippedTables) {
  const auto products = ShippedProducts();
  std::set<std::string> documented;
  struct Table {
    const char* heading;
    bool versionRow;   // the product has a version row
    bool identifiers;  // and that row names the identifiers of the page's fourth column
  };
  for (const Table& table : {Table{kByIdentifier, true, true}, Table{kOtherwise, true, false},
                             Table{kNever, false, false}}) {
    for (const auto& row : ProductRows(table.heading)) {
      ASSERT_GE(row.size(), 4u);
      SCOPED_TRACE(std::string(table.heading) + ": " + row[0] + " " + row[1]);
      const auto found = products.find(row[0]);
      ASSERT_NE(products.end(), found) << "no such product in the shipped tables";
      EXPECT_TRUE(documented.insert(row[0]).second) << "documented twice";
      const ShippedProduct& product = found->second;
      EXPECT_EQ(product.name, row[1]);
      EXPECT_EQ(product.listedUnder, row[2]);
      EXPECT_EQ(table.versionRow, product.hasVersionRow);
      if (table.identifiers) {
        EXPECT_EQ(product.identifiers, Quoted(row[3]));
      } else {
        EXPECT_TRUE(product.identifiers.empty()) << "found by the identifiers of its row: "
                                                    "belongs to the first table";
      }
    }
  }
  for (const auto& [id, product] : products)
    EXPECT_EQ(1u, documented.count(id)) << id << " " << product.name << " is not on the page";
}

TEST(DetectionDocument, EveryProductOfTheIdentifierTableIsFound) {
  for (const auto& row : ProductRows(kByIdentifier)) {
    ASSERT_EQ(5u, row.size());
    SCOPED_TRACE(row[0] + " " + row[1]);
    RunInSandbox([&row] {
      const int product = std::atoi(row[0].c_str());
      const auto [interfaceId, version] = FirstInterfaceAndVersion(row[2]);
      const std::string identifier = Quoted(row[3]).front();
      testsupport::MakeAppBundle("/Applications/p" + row[0] + ".app", identifier, version,
                                 EsetPlistVersion(version));
      // A folder the version column says must be there.
      for (const std::string& word : Quoted(row[4]))
        if (row[4].find("the folder `" + word + "`") != std::string::npos) testsupport::MakeDirs(word);
      if (row[4].find("Spotlight") != std::string::npos || row[4].find("as Google Chrome") != std::string::npos)
        FakeSpotlight();
      StartShipped(BuiltDataFolder());
      if (::testing::Test::HasFatalFailure()) return;
      const auto found = Installed(interfaceId);
      const auto entry = std::find_if(found.begin(), found.end(),
                                      [&](const auto& p) { return p.first == product; });
      EXPECT_NE(found.end(), entry) << "not listed under " << interfaceId << " with " << version;
      if (entry != found.end() && row[4] == "`CFBundleShortVersionString`") {
        EXPECT_EQ(version, entry->second);
      }
      Pelux_Deinit();
    });
  }
}
