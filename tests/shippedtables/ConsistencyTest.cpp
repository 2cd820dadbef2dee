// The shipped tables against the running framework: every row reaches what it names, every
// registered function is bound, product-version rows are open; and the check itself names the
// row of a planted fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sandbox.h"
#include "ShippedFixture.h"
#include "TablesCheck.h"

using namespace shippedtables;
using testsupport::RunInSandbox;

namespace {

std::string Joined(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += problem + "\n";
  return text;
}

// `xml` with the first occurrence of `from` replaced by `to` (which must be there).
std::string Replaced(std::string xml, const std::string& from, const std::string& to) {
  const std::string::size_type at = xml.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) xml.replace(at, from.size(), to);
  return xml;
}

}  // namespace

TEST(ShippedTables, EveryRowReachesWhatItNamesAndEveryRegisteredFunctionIsBound) {
  RunInSandbox([] {
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<std::string> problems = CheckTables(BuiltTablesXml());
    EXPECT_TRUE(problems.empty()) << Joined(problems);
    Pelux_Deinit();
  });
}

// The archive holds the readable source as it is in the repository.
TEST(ShippedTables, ArchiveHoldsTheReadableSource) {
  EXPECT_EQ(SourceDataFile("tables_mac.xml"), BuiltTablesXml());
}

// Planted faults, each reported with the row it lies in.
TEST(ShippedTables, CheckNamesTheRowOfAPlantedFault) {
  RunInSandbox([] {
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    const std::string xml = BuiltTablesXml();
    const struct {
      const char* fault;
      std::string xml;
      const char* expected;
    } cases[] = {
        {"bounded product version",
         Replaced(xml, "ProdId=\"50000\" SecIntId=\"0\" MethodId=\"3\" BottomVer=\"0\"",
                  "ProdId=\"50000\" SecIntId=\"0\" MethodId=\"3\" BottomVer=\"1\""),
         "ImplForMethod row at line"},
        {"unregistered function",
         Replaced(xml, "ImplName=\"AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion\"",
                  "ImplName=\"AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersionX\""),
         "no registered function \"AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersionX\""},
        {"function no row binds",
         Replaced(xml, "ImplName=\"AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile\"",
                  "ImplName=\"AntivirusImpl_Common_GetModuleVersion\""),
         "ImplAntivirus AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile: no row binds it"},
        {"missing input", Replaced(xml, "<Input InputId=\"1\" ", "<Input InputId=\"100001\" "),
         "no Input row for InputId 1"},
        {"missing method row",
         Replaced(xml, "<Method SecIntId=\"9\" MethodId=\"5\"", "<Method SecIntId=\"9\" MethodId=\"55\""),
         "SecIntId=\"9\" MethodId=\"5\""},
        {"vendor missing", Replaced(xml, "<Vendor VendorId=\"9\" ", "<Vendor VendorId=\"90009\" "),
         "Product row at line"},
        {"module missing", Replaced(xml, "<Module ModuleId=\"2\" ", "<Module ModuleId=\"20002\" "),
         "0 Module rows for ModuleId \"2\""},
    };
    for (const auto& c : cases) {
      const std::string report = Joined(CheckTables(c.xml));
      EXPECT_NE(std::string::npos, report.find(c.expected)) << c.fault << ":\n" << report;
    }
    // The two faults the rules are about name the row itself.
    const std::string bounded = Joined(CheckTables(cases[0].xml));
    EXPECT_NE(std::string::npos,
              bounded.find("ProdId=\"50000\" SecIntId=\"0\" MethodId=\"3\" BottomVer=\"1\""))
        << bounded;
    EXPECT_NE(std::string::npos, bounded.find("must leave its window open")) << bounded;
    Pelux_Deinit();
  });
}
