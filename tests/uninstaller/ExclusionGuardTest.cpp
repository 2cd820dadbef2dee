// The exclusion rules' guards over the shipped uninstall table, with the product names the
// shipped data tables give: which uninstall functions a removal must not run, and the rule it
// names for each.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AvProduct.h"
#include "PXController.h"
#include "PurgonaRemoval.h"
#include "PurgonaUtils.h"
#include "UninstallTable.h"

namespace {

// Product id -> (vendor name, product name), read from the shipped tables' source.
std::map<int32_t, std::pair<std::wstring, std::wstring>> ShippedNames() {
  std::map<int32_t, std::pair<std::wstring, std::wstring>> names;
  TiXmlDocument document(VELMORA_SHIPPED_TABLES_XML);
  EXPECT_TRUE(document.LoadFile());
  const TiXmlElement* tables = document.RootElement()->FirstChildElement("Tables");
  std::map<std::string, std::string> vendors;
  for (const TiXmlElement* v = tables->FirstChildElement("Vendors")->FirstChildElement("Vendor"); v != nullptr;
       v = v->NextSiblingElement("Vendor"))
    vendors[v->Attribute("VendorId")] = v->Attribute("VendorName");
  for (const TiXmlElement* p = tables->FirstChildElement("Products")->FirstChildElement("Product"); p != nullptr;
       p = p->NextSiblingElement("Product")) {
    names[std::stoi(p->Attribute("ProdId"))] = {CGeneralUtils::c2w(vendors[p->Attribute("VendorId")].c_str()),
                                                CGeneralUtils::c2w(p->Attribute("ProdName"))};
  }
  return names;
}

std::string FunctionName(UninstallFunction function) {
  for (size_t i = 0; i < kUninstallFunctionCount; ++i) {
    if (kUninstallFunctions[i].function == function) return kUninstallFunctions[i].name;
  }
  return "?";
}

std::vector<CAvProduct> Rules(const std::vector<const char*>& lines) {
  std::vector<CAvProduct> rules;
  for (const char* line : lines) {
    rules.emplace_back();
    EXPECT_TRUE(CGeneralUtils::GetProductInfoFromLine(line, rules.back())) << line;
  }
  return rules;
}

const char kVirex7[] = "Purgona_McAfee_Inc_Virex_Antivirus_7_Uninstall";
const char kX4[] = "Purgona_Intego_VirusBarrier_X4_10_Uninstall";
const char kX5[] = "Purgona_Intego_VirusBarrier_X5_10_Uninstall";
const char kX6[] = "Purgona_Intego_VirusBarrier_X6_10_Uninstall";
const char kX7[] = "Purgona_Intego_VirusBarrier_X7_10_Uninstall";

// A rule guards every function of every row of its product whose range meets the versions it
// names, whether the product was detected or not.
TEST(ExclusionGuards, RulesGuardTheFunctionsOfTheirProductsRows) {
  using Guards = std::vector<std::pair<std::string, std::string>>;  // function, rule
  struct Case {
    const char* what;
    std::vector<const char*> rules;
    Guards guards;
  };
  const Case kCases[] = {
      // VirusScan 8 shares its function with Virex 7.5 and 7.2.
      {"VirusScan 8", {"{McAfee}{VirusScan}{8}"}, {{kVirex7, "{McAfee}{VirusScan}{8}"}}},
      {"a version inside the range", {"{McAfee}{VirusScan}{8.6.1}"}, {{kVirex7, "{McAfee}{VirusScan}{8.6.1}"}}},
      {"a version outside the range", {"{McAfee}{VirusScan}{9}"}, {}},
      {"every version", {"{McAfee}{Virex}{}"}, {{kVirex7, "{McAfee}{Virex}{}"}}},
      {"another vendor's name", {"{Intego}{VirusScan}{8}"}, {}},
      {"one line of four", {"{Intego}{VirusBarrier}{10.6}"}, {{kX6, "{Intego}{VirusBarrier}{10.6}"}}},
      {"numbers as the table reads them", {"{Intego}{VirusBarrier}{10.06}"}, {{kX6, "{Intego}{VirusBarrier}{10.06}"}}},
      {"a prefix meeting every line",
       {"{Intego}{VirusBarrier}{10}"},
       {{kX4, "{Intego}{VirusBarrier}{10}"},
        {kX5, "{Intego}{VirusBarrier}{10}"},
        {kX6, "{Intego}{VirusBarrier}{10}"},
        {kX7, "{Intego}{VirusBarrier}{10}"}}},
      {"the first rule is named",
       {"{McAfee}{InternetSecurity}{1.}", "{McAfee}{}{1}"},
       {{"Purgona_McAfee_Inc_McAfee_Internet_Security_1_Uninstall", "{McAfee}{InternetSecurity}{1.}"},
        {"Purgona_McAfee_Inc_McAfee_Security_1_Uninstall", "{McAfee}{}{1}"}}},
  };
  const auto shipped = ShippedNames();
  const ProductNamesLookup namesOf = [&shipped](int32_t id, CAvProduct& names) {
    const auto found = shipped.find(id);
    if (found == shipped.end()) return false;
    names.m_vendorNames.push_back(found->second.first);
    names.m_productNames.push_back(found->second.second);
    return true;
  };
  PXController::getInstance()->init();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Guards found;
    for (const UninstallGuard& guard : UninstallGuards(Rules(c.rules), {}, namesOf))
      found.emplace_back(FunctionName(guard.function), guard.rule);
    std::sort(found.begin(), found.end());
    Guards expected = c.guards;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }

  // A product marked excluded guards its function, named by the rule that marked it, also when
  // the tables name no product the rule names; a mark from no rule is still a guard.
  CAvProduct marked;
  marked.m_vendorNames = {L"Intego"};
  marked.m_productNames = {L"Helper"};
  marked.m_detectedProductNames = {L"VirusBarrier X6"};
  marked.m_productId = 11000;
  marked.m_version = L"10.6.3";
  marked.m_isExcluded = true;
  const ProductNamesLookup none = [](int32_t, CAvProduct&) { return false; };
  std::vector<UninstallGuard> guards = UninstallGuards(Rules({"{Intego}{VirusBarrier}{10.6}"}), {marked}, none);
  ASSERT_EQ(guards.size(), 1u);
  EXPECT_EQ(FunctionName(guards[0].function), kX6);
  EXPECT_EQ(SkippedLine(marked, guards[0]),
            "Uninstall skipped for: 11000, 10.6.3 (its uninstall is guarded by the exclusion rule "
            "{Intego}{VirusBarrier}{10.6})");
  guards = UninstallGuards({}, {marked}, none);
  ASSERT_EQ(guards.size(), 1u);
  EXPECT_EQ(SkippedLine(marked, guards[0]),
            "Uninstall skipped for: 11000, 10.6.3 (its uninstall also serves an excluded product)");
  PXController::destroyInstance();
}

// A rule is named in the lines as a list writes it: the name copied into a list is a rule that
// means the same (blanks gone, as the list reads them; a "{" inside a field kept).
TEST(ExclusionGuards, ARuleNamedInTheLinesReadsBackAsTheSameRule) {
  for (const char* line : {"{Intego}{VirusBarrier}{10.6}", "Keep {McAfee}{Internet Security}{1.}",
                           "{The Transmission Project}{Transmission}{}", "{a{b}{c}{d}"}) {
    SCOPED_TRACE(line);
    const std::vector<CAvProduct> rules = Rules({line});
    ASSERT_EQ(rules.size(), 1u);
    const std::string named = CGeneralUtils::RuleAsListed(rules[0]);
    CAvProduct again;
    std::string why;
    ASSERT_TRUE(CGeneralUtils::ParseRuleLine(named, again, why)) << named << ": " << why;
    EXPECT_EQ(CGeneralUtils::RuleAsListed(again), named);
    EXPECT_EQ(CGeneralUtils::RuleText(again), CGeneralUtils::RuleText(rules[0]));
  }
  EXPECT_EQ(CGeneralUtils::RuleAsListed(Rules({"{Intego}{VirusBarrier X6}{10.6}"})[0]), "{Intego}{VirusBarrierX6}{10.6}");
}

// A range meets a rule's version when it holds one version the rule's numbers begin, by the
// table's own component rules (a range is no interval: 1.5 to 3 holds 2.5 but not 2.0).
TEST(ExclusionGuards, RangeMeetsRuleVersion) {
  const struct {
    const wchar_t* bottom;
    const wchar_t* top;
    const wchar_t* rule;
    bool meets;
  } kCases[] = {
      {L"8", L"9", L"8", true},          {L"8", L"9", L"8.6.1", true},     {L"8", L"9", L"9", false},
      {L"8", L"9", L"", true},           {L"10.6", L"10.7", L"10.6", true}, {L"10.6", L"10.7", L"10", true},
      {L"10.5", L"10.6", L"10.6", false}, {L"1.5", L"3", L"2", true},       {L"1.5", L"3", L"2.0.", false},
      {L"1.5", L"3", L"2.0", true},  // 2.05
      {L"0", L"0", L"", false},
      // The rule's text names versions whose last number goes on: 10.6 names 10.60 to 10.69,
      // 10.600 and so on; 10.6. and 10.6a end the number.
      {L"10.60", L"10.70", L"10.6", true}, {L"10.60", L"10.70", L"10.6.", false},
      {L"10.60", L"10.70", L"10.6a", false}, {L"10.600", L"10.700", L"10.6", true},
      {L"10.70", L"10.80", L"10.6", false}, {L"1.0", L"2.0", L"1", true}, {L"12", L"13", L"1", true},
      {L"20", L"30", L"1", false},
      // A number past 32 bits reads as the largest: 4 names 4294967301, held by the last row
      // and not by the row of 5.
      {L"2000000000", L"2147483647.1", L"4", true}, {L"5", L"6", L"4", false},
  };
  for (const auto& c : kCases) {
    const PXVersionUninstall row(c.bottom, c.top, nullptr, L"");
    EXPECT_EQ(row.boundsMeetRule(c.rule), c.meets) << "case " << (&c - kCases);
  }
}

// Whatever a rule's version names, each row holding that version meets the rule, also where a
// number runs past 32 bits (and reads as the largest value) or the rule's text goes on into it.
TEST(ExclusionGuards, ARowHoldingANamedVersionMeetsTheRule) {
  const struct {
    const wchar_t* rule;
    const wchar_t* version;
  } kNamed[] = {
      {L"4", L"4294967301"},           {L"4", L"40000000000.1"},        {L"21474836", L"2147483650"},
      {L"0", L"04294967296"},          {L"10.6", L"10.6000000000001"}, {L"4294967301", L"99999999999.3"},
      {L"1.99999999999", L"1.99999999999.2"}, {L"10.", L"10.2147483648"}, {L"", L"4294967301"},
  };
  std::vector<PXVersionUninstall> rows;
  for (size_t i = 0; i < kUninstallRowCount; ++i)
    rows.emplace_back(kUninstallRows[i].bottomVersion, kUninstallRows[i].topVersion, nullptr, L"");
  for (const auto& [bottom, top] : {std::pair{L"2000000000", L"2147483647.4"}, {L"2147483647", L"4294967296.4"},
                                    {L"10.2147483647", L"11"}, {L"1.2147483647.2", L"1.2147483647.3"}})
    rows.emplace_back(bottom, top, nullptr, L"");
  for (const auto& c : kNamed) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.rule)) + " names " +
                 testing::PrintToString(std::wstring(c.version)));
    EXPECT_TRUE(CGeneralUtils::IsVersionNamedByRule(c.rule, c.version));
    size_t holding = 0;
    for (PXVersionUninstall& row : rows) {
      if (!row.boundsContain(c.version)) continue;
      ++holding;
      EXPECT_TRUE(row.boundsMeetRule(c.rule)) << "row [" << testing::PrintToString(row.m_bottomVersion) << ", "
                                              << testing::PrintToString(row.m_topVersion) << ")";
    }
    EXPECT_GT(holding, 0u);  // each version lies in some row, or the case proves nothing
  }
}

}  // namespace
