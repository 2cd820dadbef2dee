// The uninstaller core through its C interface, in the sandbox: fixture products found by the
// real framework on the test tables, removed by archived scripts through the stand-in osascript.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Pelux.h"
#include "PurgonaCore.h"
#include "PurgonaInterface.h"
#include "Sandbox.h"
#include "UninstallerFixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::After;
using uninstallertest::InstallProducts;
using uninstallertest::PrepareUninstaller;
using uninstallertest::ScriptRuns;

const char kSophosKey[] = "Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall";
const char kIntegoKey[] = "Purgona_Intego_VirusBarrier_X6_10_Uninstall";
const char kUnusableList[] = "The exclusion list could not be used; no product is uninstalled.\n";

// RemoveProduct with the core's output captured.
int Remove(const char* id, ProductType type, std::string& output) {
  CaptureStdout();
  const int result = RemoveProduct(id, type);
  output = GetCapturedStdout();
  return result;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

std::vector<const Product_list*> Records(Product_list** list) {
  std::vector<const Product_list*> records;
  for (const Product_list* record = *list; record != nullptr; record = record->next) records.push_back(record);
  return records;
}

TEST(UninstallerCore, EachFunctionRunsOnceBetweenItsLines) {
  RunInSandbox([] {
    // Sophos is detected under interfaces 9 and 10; VirusBarrier has a function of its own;
    // the unlisted product has none.
    InstallProducts({8001, 11000, 7777});
    PrepareUninstaller();
    CreatePurgonaCore();
    std::string out;
    EXPECT_EQ(Remove("", ptSecurityProducts, out), rcFailed);  // all of a type: 2 for a host
    DestroyPurgonaCore();

    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{std::string("ran ") + kIntegoKey, std::string("ran ") + kSophosKey}));
    const size_t sophos = After(out, "Pelux Detected Product: Local (SEC_ID:9) ID:8001 Vendor:Sophos "
                                     "ProductName:Sophos Anti-Virus Version:8.0.12\n");
    EXPECT_NE(After(out, "Successful uninstall!\n", After(out, std::string("script ") + kSophosKey + "\n", sophos)),
              std::string::npos)
        << out;
    const size_t intego = After(out, "Pelux Detected Product: Local (SEC_ID:9) ID:11000 Vendor:Intego "
                                     "ProductName:VirusBarrier X6 Version:10.6.3\n");
    EXPECT_NE(After(out, "Successful uninstall!\n", After(out, std::string("script ") + kIntegoKey + "\n", intego)),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("(SEC_ID:10) ID:8001"), std::string::npos) << out;
    EXPECT_NE(out.find("Uninstall not Support for: 7777, 3.0\n"), std::string::npos) << out;
    const std::string log = ReadFile("/var/purgona-log/uninstall.log");
    EXPECT_NE(log.find("Uninstall not Support for: 7777, 3.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Successful uninstall!.\n"), std::string::npos) << log;
  });
}

TEST(UninstallerCore, ExcludedProductKeepsTheFunctionItShares) {
  RunInSandbox([] {
    // 6005 and 6006 share one uninstall script; the list protects 6006.
    InstallProducts({6005, 6006});
    PrepareUninstaller();
    WriteFile("/var/rules.txt", "{McAfee}{Internet Security}{1.}\n");
    ExcludedFilePath("/var/rules.txt");
    CreatePurgonaCore();
    std::string all;
    EXPECT_EQ(Remove("", ptSecurityProducts, all), rcFailed);
    std::string single;
    // No uninstall ran: the outcome is still the first one's.
    EXPECT_EQ(Remove("6005", ptSecurityProducts, single), rcSucceeded);
    DestroyPurgonaCore();

    EXPECT_TRUE(ScriptRuns().empty());
    EXPECT_NE(all.find("Pelux Found to install: Local (SEC_ID:9) ID:6006 Vendor:McAfee ProductName:McAfee "
                       "Internet Security Version:1.5\nBut this product has been excluded.\n"),
              std::string::npos)
        << all;
    const char kSkipped[] =
        "Uninstall skipped for: 6005, 1.5 (its uninstall is guarded by the exclusion rule "
        "{McAfee}{InternetSecurity}{1.})\n";
    // Said in the log; on the console of a host that turned the echo off, only the fixed lines.
    EXPECT_EQ(all.find(kSkipped), std::string::npos) << all;
    EXPECT_EQ(single.find(kSkipped), std::string::npos) << single;
    const std::string log = ReadFile("/var/purgona-log/uninstall.log");
    EXPECT_EQ(Count(log, kSkipped), 2u) << log;
    EXPECT_EQ(all.find("Pelux Detected Product"), std::string::npos) << all;
  });
}

TEST(UninstallerCore, UnusableExclusionListRemovesNothing) {
  struct Case {
    const char* what;
    const char* content;  // null: no file; "fifo": a FIFO
  };
  const Case kCases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"one illegal line", "{Intego}{VirusBarrier}{10.6}\nabc\n"},
      {"a FIFO", "fifo"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RunInSandbox([&c] {
      InstallProducts({8001, 11000});
      PrepareUninstaller();
      if (c.content != nullptr && std::string(c.content) == "fifo") {
        ASSERT_EQ(0, mkfifo("/var/rules.txt", 0600));
      } else if (c.content != nullptr) {
        WriteFile("/var/rules.txt", c.content);
      }
      ExcludedFilePath("/var/rules.txt");
      CreatePurgonaCore();
      std::string all, single;
      EXPECT_EQ(Remove("", ptSecurityProducts, all), rcExclusionListError);
      EXPECT_EQ(Remove("8001", ptSecurityProducts, single), rcExclusionListError);
      // The listing still hands its records over, none marked, but says the list was not used.
      Product_list** list = CreateProductList();
      CaptureStdout();
      EXPECT_EQ(DetectProducts(list), rcExclusionListError);
      GetCapturedStdout();
      EXPECT_EQ(Records(list).size(), 3u);
      DestroyProductList(list);
      DestroyPurgonaCore();

      EXPECT_TRUE(ScriptRuns().empty());
      EXPECT_EQ(all.find(kUnusableList), std::string::npos) << all;
      EXPECT_EQ(single.find(kUnusableList), std::string::npos) << single;
      EXPECT_EQ(all.find("Pelux Detected Product"), std::string::npos) << all;
      EXPECT_EQ(single.find("does not exist"), std::string::npos) << single;
      EXPECT_EQ(Count(ReadFile("/var/purgona-log/uninstall.log"), kUnusableList), 2u);
    });
  }
}

// What RemoveProduct answers a host: for one id, by the outcome `res` holds after the call (a
// call that runs no uninstall function answers what the last one that ran left); for all of a
// type, 2 whatever came of it.
TEST(UninstallerCore, ResultsOfRemovals) {
  RunInSandbox([] {
    InstallProducts({8001, 11000, 23000});
    PrepareUninstaller("Failing.zip");  // Sophos's script fails
    CreatePurgonaCore();
    std::string out;
    // The first removal of the process, for a product not detected: nothing has failed yet.
    EXPECT_EQ(Remove("6006", ptSecurityProducts, out), rcSucceeded);
    EXPECT_NE(out.find("6006: This will uninstall the product parameter option does not exist.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(res, "initial");

    const struct {
      const char* id;
      ProductType type;
      int result;
      const char* outcome;  // what `res` reads after the call
    } calls[] = {
        {"8001", ptSecurityProducts, rcFailed, "failed"},  // its script fails
        {"6006", ptSecurityProducts, rcFailed, "failed"},  // runs nothing: the failure stands
        {"11000", ptSecurityProducts, rcSucceeded, "succeed"},
        {"abc", ptSecurityProducts, rcSucceeded, "succeed"},  // no number: id 0, no product
        // Each id only among the products of its type.
        {"23000", ptSecurityProducts, rcSucceeded, "succeed"},
        {"23000", ptP2pProducts, rcSucceeded, "succeed"},
        {"", ptSecurityProducts, rcFailed, "succeed"},  // all of a type: 2, one failed or not
        {"", ptP2pProducts, rcFailed, "succeed"},
        {"", static_cast<ProductType>(3), rcFailed, "succeed"},
        {nullptr, ptSecurityProducts, rcNullInput, "succeed"},
    };
    for (const auto& c : calls) {
      SCOPED_TRACE(c.id == nullptr ? "null" : c.id);
      EXPECT_EQ(Remove(c.id, c.type, out), c.result) << out;
      EXPECT_EQ(res, c.outcome);
    }
    EXPECT_EQ(Remove("8001", ptSecurityProducts, out), rcFailed);
    EXPECT_NE(out.find("Failed uninstall: -1\n"), std::string::npos) << out;

    // A matched but excluded product: reported, not removed, the outcome left as it was.
    WriteFile("/var/rules.txt", "Keep {Intego}{VirusBarrier}{10.6}\n");
    ExcludedFilePath("/var/rules.txt");
    EXPECT_EQ(Remove("11000", ptSecurityProducts, out), rcFailed);
    EXPECT_NE(out.find("ID:11000 Vendor:Intego ProductName:VirusBarrier X6 Version:10.6.3\nBut this product has "
                       "been excluded.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(res, "failed");
    DestroyPurgonaCore();
  });
}

// A host that never called initializationVariable is told that, on the console and in the log,
// not that an empty archive path was refused.
TEST(UninstallerCore, NoScriptArchiveSetIsNamed) {
  RunInSandbox([] {
    InstallProducts({8001});
    PrepareUninstaller();
    g_sUninstallScriptPath.clear();
    CreatePurgonaCore();
    std::string out;
    EXPECT_EQ(Remove("8001", ptSecurityProducts, out), rcFailed);
    DestroyPurgonaCore();
    const std::string said = std::string("Uninstall script ") + kSophosKey +
                             " not run: no script archive set: initializationVariable was not given\n";
    EXPECT_NE(out.find("Failed uninstall: -4\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(said), std::string::npos) << out;  // the echo is off
    const std::string log = ReadFile("/var/purgona-log/uninstall.log");
    EXPECT_NE(After(log, "Failed uninstall: -4\n", After(log, said)), std::string::npos) << log;
    EXPECT_TRUE(ScriptRuns().empty());
  });
}

TEST(UninstallerCore, WithoutCoreOrFramework) {
  RunInSandbox([] {
    InstallProducts({8001});
    PrepareUninstaller();
    // No core: nothing is detected or removed, and neither reads as done.
    Product_list* sentinel = reinterpret_cast<Product_list*>(0x1);
    Product_list** list = &sentinel;
    EXPECT_EQ(DetectProducts(list), rcFailed);
    EXPECT_EQ(sentinel, reinterpret_cast<Product_list*>(0x1));
    EXPECT_EQ(RemoveProduct("", ptSecurityProducts), rcFailed);
    EXPECT_EQ(RemoveProduct(nullptr, ptSecurityProducts), rcFailed);

    // A second creation keeps the first core.
    CaptureStdout();
    CreatePurgonaCore();
    Purgona_API* first = instance;
    CreatePurgonaCore();
    EXPECT_EQ(instance, first);
    DestroyPurgonaCore();
    EXPECT_EQ(instance, nullptr);
    DestroyPurgonaCore();
    GetCapturedStdout();

    // No tables where the framework looks: it does not start, and every detection fails.
    typeProperty settings;
    settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(L"/var/no-tables/"));
    Pelux_Config(&settings);
    CaptureStdout();
    testing::internal::CaptureStderr();
    CreatePurgonaCore();
    const std::string why = testing::internal::GetCapturedStderr();
    std::string started = GetCapturedStdout();
    EXPECT_NE(started.find("Failed to Initializing library...\n"), std::string::npos) << started;
    // Standard error says why: the file and every folder looked in.
    EXPECT_EQ(why.find("The framework did not start; its error trail:\nKorvane Error: "), 0u) << why;
    EXPECT_NE(why.find("tables.dat not found: \"/var/no-tables/tables.dat\", \""), std::string::npos) << why;
    std::string out;
    EXPECT_EQ(Remove("", ptSecurityProducts, out), rcFailed);
    EXPECT_NE(out.find("Get Installed Products Failed!\n"), std::string::npos) << out;
    EXPECT_EQ(Remove("8001", ptSecurityProducts, out), rcFailed);
    EXPECT_NE(out.find("Get Installed Products Failed!\n"), std::string::npos) << out;
    Product_list** empty = CreateProductList();
    CaptureStdout();
    EXPECT_EQ(DetectProducts(empty), rcFailed);
    out = GetCapturedStdout();
    EXPECT_NE(out.find("Faild to Detected Products.\n"), std::string::npos) << out;
    EXPECT_EQ(*empty, nullptr);
    DestroyProductList(empty);
    CaptureStdout();
    DestroyPurgonaCore();
    GetCapturedStdout();
    EXPECT_TRUE(ScriptRuns().empty());
  });
}

TEST(UninstallerCore, DetectionFillsRecordsInReverse) {
  RunInSandbox([] {
    InstallProducts({8001, 23000, 7777});
    PrepareUninstaller();
    CaptureStdout();
    CreatePurgonaCore();
    Product_list** list = CreateProductList();
    EXPECT_EQ(DetectProducts(list), 0);
    DestroyPurgonaCore();
    GetCapturedStdout();

    // Detection asks interface 7 first, so the peer-to-peer client ends the list.
    std::vector<const Product_list*> records = Records(list);
    ASSERT_EQ(records.size(), 4u);  // Sophos twice (interfaces 9 and 10), Transmission, 7777
    const Product_list* transmission = records.back();
    EXPECT_STREQ(transmission->Name, "Transmission");
    EXPECT_STREQ(transmission->Vendor, "The Transmission Project");
    EXPECT_STREQ(transmission->DetectedVersion, "1.93");
    EXPECT_EQ(transmission->Id, 23000);
    EXPECT_EQ(transmission->ProductType, 7);
    EXPECT_TRUE(transmission->UninstallSupported);
    EXPECT_FALSE(transmission->TobeExcluded);
    int sophos = 0;
    for (const Product_list* record : records) {
      for (const char* text : {record->Name, record->Vendor, record->DetectedVersion, record->InstallDir,
                               record->IsExpired, record->DaysSinceLastUpdate, record->ExpirationDate,
                               record->IsRTPDisabled})
        EXPECT_NE(text, nullptr);
      if (record->Id == 8001) ++sophos;
      if (record->Id == 7777) {
        EXPECT_FALSE(record->UninstallSupported);
      }
    }
    EXPECT_EQ(sophos, 2);
    DestroyProductList(list);
    DestroyProductList(nullptr);
  });
}

// The lines of a detection's account (what each version was read from, which rule guards an
// uninstall) are the log's: on a host's console only when it turned the log's echo on.
TEST(UninstallerCore, AccountLinesReachTheConsoleOnlyWithTheEcho) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo on" : "echo off");
    RunInSandbox([echo] {
      InstallProducts({8001, 11000});
      PrepareUninstaller();
      WriteFile("/var/rules.txt", "{Intego}{VirusBarrier}{10.6}\n");
      ExcludedFilePath("/var/rules.txt");
      SetPrintToConsole(echo);
      CaptureStdout();
      CreatePurgonaCore();
      Product_list** list = CreateProductList();
      EXPECT_EQ(DetectProducts(list), 0);
      DestroyProductList(list);
      DestroyPurgonaCore();
      const std::string out = GetCapturedStdout();
      const std::string log = ReadFile("/var/purgona-log/uninstall.log");
      for (const char* line : {"Version of 8001, 8.0.12 read from /Applications/Sophos Anti-Virus.app\n",
                               "Uninstall guarded for: 11000, 10.6.3 by the exclusion rule {Intego}{VirusBarrier}{10.6}\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(out.find(line) != std::string::npos, echo) << out;
      }
      // The core's fixed messages stand either way.
      EXPECT_NE(out.find("Successfully init controller!\n"), std::string::npos) << out;
    });
  }
}

TEST(UninstallerCore, ConversionCodesAndOrder) {
  std::vector<CAvProduct> products(3);
  for (int i = 0; i < 3; ++i) {
    products[i].m_productId = i + 1;
    products[i].m_productNames = {L"Name " + std::to_wstring(i + 1)};
    products[i].m_vendorNames = {L"Vendor"};
    products[i].m_version = L"1.0";
  }
  EXPECT_EQ(InternalDataConversion(nullptr, products), rcNullInput);
  Product_list** list = CreateProductList();
  std::vector<CAvProduct> none;
  EXPECT_EQ(InternalDataConversion(list, none), rcNoMoreObj);
  EXPECT_EQ(*list, nullptr);
  EXPECT_EQ(InternalDataConversion(list, products), rcSucceeded);
  std::vector<const Product_list*> records = Records(list);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]->Id, 3);
  EXPECT_STREQ(records[0]->Name, "Name 3");
  EXPECT_STREQ(records[2]->Name, "Name 1");
  EXPECT_STREQ(records[2]->InstallDir, "");
  DestroyProductList(list);
  // A name holding half a surrogate pair is shown as the exclusion list matches it, not empty.
  products.resize(1);
  products[0].m_productNames[0] += wchar_t(0xD83D);
  products[0].m_vendorNames[0].insert(0, 1, wchar_t(0xDE00));
  list = CreateProductList();
  EXPECT_EQ(InternalDataConversion(list, products), rcSucceeded);
  EXPECT_STREQ((*list)->Name, "Name 1\xEF\xBF\xBD");
  EXPECT_STREQ((*list)->Vendor, "\xEF\xBF\xBDVendor");
  DestroyProductList(list);
}

TEST(UninstallerCore, Settings) {
  RunInSandbox([] {
    initializationVariable("/opt/scripts/");
    EXPECT_EQ(g_sUninstallScriptPath, "/opt/scripts//Script.zip");
    ExcludedFilePath("/opt/rules.txt");
    EXPECT_EQ(g_sExcludedFilePath, "/opt/rules.txt");
    ProgressFlag("0");  // any text, a zero digit too, turns script output on
    EXPECT_TRUE(g_bPrintProgressFlag);
    ProgressFlag(nullptr);
    EXPECT_FALSE(g_bPrintProgressFlag);
  });
}

}  // namespace
