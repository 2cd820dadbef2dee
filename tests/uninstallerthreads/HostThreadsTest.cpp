// The uninstaller's C interface called by a host from many threads at once, in the sandbox: each
// thread cycles every call on lists of its own and must get the answers one thread gets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Pelux.h"
#include "PurgonaInterface.h"
#include "Sandbox.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::RunInSandbox;
using uninstallertest::InstallProducts;
using uninstallertest::PrepareUninstaller;

// The demo's three products: two security products and a peer-to-peer client. Sophos (8001) is
// detected under two interfaces: four records.
const std::vector<int> kProducts = {8001, 11000, 23000};
const size_t kRecords = 4;

// While it stands, the core's progress lines from every thread go nowhere; the test's own
// findings, made after it, are shown.
class QuietOutput {
 public:
  QuietOutput() : m_saved(::dup(1)) {
    std::fflush(stdout);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(nothing, 1);
    ::close(nothing);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    ::dup2(m_saved, 1);
    ::close(m_saved);
  }

 private:
  int m_saved;
};

std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

// A detection's answer: its result and its records, each as one line, sorted.
struct Detection {
  int result = -1;
  std::vector<std::string> records;
  bool operator==(const Detection& other) const { return result == other.result && records == other.records; }
};

Detection Detect() {
  Detection detection;
  Product_list** list = CreateProductList();
  if (list == nullptr) return detection;
  detection.result = DetectProducts(list);
  for (const Product_list* record = *list; record != nullptr; record = record->next) {
    detection.records.push_back(std::to_string(record->Id) + " " + std::to_string(record->ProductType) + " " +
                                Text(record->Name) + " " + Text(record->Vendor) + " " + Text(record->DetectedVersion) +
                                " " + Text(record->InstallDir) + " " + Text(record->IsExpired) + " " +
                                Text(record->ExpirationDate) + " " + Text(record->IsRTPDisabled) + " " +
                                Text(record->DaysSinceLastUpdate) + " " + std::to_string(record->TobeExcluded) +
                                std::to_string(record->UninstallSupported));
  }
  std::sort(detection.records.begin(), detection.records.end());
  DestroyProductList(list);
  return detection;
}

// One round of every call a host makes on a running core, the settings set to what they hold.
struct Round {
  Detection detection;
  std::vector<int> removals;
  bool operator==(const Round& other) const { return detection == other.detection && removals == other.removals; }
};

Round OneRound(const std::string& archiveFolder) {
  Round round;
  initializationVariable(archiveFolder.c_str());
  ExcludedFilePath("");
  ProgressFlag(nullptr);
  SetLogLevel(1);
  SetPrintToConsole(false);
  LogInfo("a host's own line", 0);
  round.detection = Detect();
  round.removals.push_back(RemoveProduct("", ptP2pProducts));           // all of a type: 2
  round.removals.push_back(RemoveProduct("23000", ptP2pProducts));      // runs its script
  round.removals.push_back(RemoveProduct("7777", ptSecurityProducts));  // not installed
  round.removals.push_back(RemoveProduct(nullptr, ptAllProducts));
  CreatePurgonaCore();  // the core there is kept
  return round;
}

TEST(UninstallerThreads, EveryCallAnswersAsOneThreadWould) {
  RunInSandbox([] {
    InstallProducts(kProducts);
    PrepareUninstaller();
    // The fixture's archive folder, as initializationVariable is given it (without its "/").
    std::string folder = UNINSTALLERCORE_FIXTURE_DIR;
    folder.pop_back();
    Round reference;
    std::atomic<int> differing(0);
    {
      QuietOutput quiet;
      CreatePurgonaCore();
      reference = OneRound(folder);
      const int kThreads = 4;
      const int kRounds = 6;
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
          for (int r = 0; r < kRounds; ++r) {
            if (!(OneRound(folder) == reference)) ++differing;
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      DestroyPurgonaCore();
    }
    ASSERT_EQ(reference.detection.result, rcSucceeded);
    ASSERT_EQ(reference.detection.records.size(), kRecords);
    ASSERT_EQ(reference.removals, (std::vector<int>{rcFailed, rcSucceeded, rcSucceeded, rcNullInput}));
    EXPECT_EQ(differing.load(), 0);
  });
}

void ConfigureDataFolder() {
  typeProperty settings;
  const std::string folder = UNINSTALLERCORE_FIXTURE_DIR;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(folder.begin(), folder.end()));
  Pelux_Config(&settings);
}

// A core made and released while other threads detect and remove: each call finds the core there
// and answers in full, or finds none and answers as without a core, never half of either.
TEST(UninstallerThreads, CoreComingAndGoingUnderCalls) {
  RunInSandbox([] {
    InstallProducts(kProducts);
    PrepareUninstaller();
    Detection full;
    std::atomic<int> differing(0);
    {
    QuietOutput quiet;
    CreatePurgonaCore();
    full = Detect();
    const int kRounds = 8;
    std::atomic<int> detectingThreads(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&] {
        for (int r = 0; r < kRounds; ++r) {
          const Detection detection = Detect();
          const Detection none{rcFailed, {}};
          if (!(detection == full) && !(detection == none)) ++differing;
          const int removal = RemoveProduct("7777", ptSecurityProducts);
          if (removal != rcSucceeded && removal != rcFailed) ++differing;
        }
        --detectingThreads;
      });
    }
    threads.emplace_back([&] {
      while (detectingThreads.load() > 0) {
        DestroyPurgonaCore();
        // A framework stopped forgets its data folder: the next core starts on the fixture's.
        ConfigureDataFolder();
        CreatePurgonaCore();
      }
    });
    for (std::thread& thread : threads) thread.join();
    DestroyPurgonaCore();
    }
    ASSERT_EQ(full.result, rcSucceeded);
    ASSERT_EQ(full.records.size(), kRecords);
    EXPECT_EQ(differing.load(), 0);
  });
}

}  // namespace
