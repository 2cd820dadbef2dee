// The uninstaller's C interface and its second front (PurgonaUnistall) called by a host from many
// threads at once, in the sandbox: each thread cycles every call and must get the answers one
// thread gets.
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
#include "PurgonaUnistall.h"
#include "Sandbox.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunInSandbox;
using uninstallertest::InstallProducts;
using uninstallertest::PrepareUninstaller;
using uninstallertest::ScriptRuns;

// The demo's three products: two security products and a peer-to-peer client. Sophos (8001) is
// detected under two interfaces: four records.
const std::vector<int> kProducts = {8001, 11000, 23000};
const size_t kRecords = 4;

// While it stands, standard output goes to the file: /dev/null for the core's progress lines from
// every thread (the test's own findings, made after it, are shown), or a file the second front's
// answers are read back from.
class OutputTo {
 public:
  explicit OutputTo(const std::string& path) : m_saved(::dup(1)) {
    std::fflush(stdout);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 1);
    ::close(file);
  }
  ~OutputTo() {
    std::fflush(stdout);
    ::dup2(m_saved, 1);
    ::close(m_saved);
  }

 private:
  int m_saved;
};

// How many times `what` is found in `text`, each after the one before.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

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
      OutputTo quiet("/dev/null");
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
    OutputTo quiet("/dev/null");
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

// The second front's calls on one object, as a host makes them: a listing, a removal of one id and
// a removal of all. What each printed, measured on one thread, and the scripts it ran.
const char kFrontOutput[] = "/var/front-output";
struct FrontCall {
  const char* name;
  void (*call)(PurgonaUnistall& front);
};
const FrontCall kFrontCalls[] = {
    {"detected",
     [](PurgonaUnistall& front) {
       std::vector<CAvProduct> rules;
       if (front.GetExclusionList("", rules)) front.detected(rules);
     }},
    {"single", [](PurgonaUnistall& front) { front.single("23000"); }},
    {"uninstall",
     [](PurgonaUnistall& front) {
       std::vector<CAvProduct> none;
       front.uninstall(none);
     }},
};

// What each call prints alone (by the output file's growth), after the front's own start lines.
std::vector<std::string> FrontAnswers(PurgonaUnistall& front) {
  std::vector<std::string> answers;
  for (const FrontCall& call : kFrontCalls) {
    std::fflush(stdout);
    const size_t before = ReadFile(kFrontOutput).size();
    call.call(front);
    std::fflush(stdout);
    answers.push_back(ReadFile(kFrontOutput).substr(before));
  }
  return answers;
}

// One object of the second front used from several threads: every call runs whole (what it
// prints stands together, as one thread's call prints it) and runs the scripts one thread's call
// runs. Unlocked, the threads wrote the object's list and the table's rows at once and crashed.
TEST(UninstallerThreads, TheSecondFrontFromManyThreads) {
  RunInSandbox([] {
    InstallProducts(kProducts);
    PrepareUninstaller();
    const int kThreads = 4;
    const int kRounds = 4;
    std::vector<std::string> answers;
    size_t started = 0;  // the front's start lines
    size_t runsOfOneRound = 0;
    {
      OutputTo output(kFrontOutput);
      PurgonaUnistall front;
      std::fflush(stdout);
      started = ReadFile(kFrontOutput).size();
      answers = FrontAnswers(front);
      runsOfOneRound = ScriptRuns().size();
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&front] {
          for (int r = 0; r < kRounds; ++r)
            for (const FrontCall& call : kFrontCalls) call.call(front);
        });
      }
      for (std::thread& thread : threads) thread.join();
    }
    const std::string out = ReadFile(kFrontOutput);
    ASSERT_NE(answers[0].find("Product(s) detected:\n"), std::string::npos) << answers[0];
    ASSERT_NE(answers[1].find("Successful uninstall!\n"), std::string::npos) << answers[1];
    ASSERT_GT(runsOfOneRound, 1u);
    // After the start lines, the output is the calls' answers one after another, each whole as
    // one thread's call printed it, then the end lines. The longest answer is tried first: the
    // removal of one id prints what the removal of all begins with.
    std::vector<size_t> longestFirst = {0, 1, 2};
    std::sort(longestFirst.begin(), longestFirst.end(),
              [&answers](size_t a, size_t b) { return answers[a].size() > answers[b].size(); });
    std::vector<size_t> counts(answers.size(), 0);
    size_t at = started;
    for (bool found = true; found;) {
      found = false;
      for (size_t i : longestFirst) {
        if (found) break;
        if (out.compare(at, answers[i].size(), answers[i]) != 0) continue;
        ++counts[i];
        at += answers[i].size();
        found = true;
      }
    }
    EXPECT_EQ(out.substr(at), "Successfully deinit Pelux\nSuccessfully deinit controller\n") << out;
    EXPECT_EQ(counts, std::vector<size_t>(answers.size(), 1 + kThreads * kRounds)) << out;
    EXPECT_EQ(ScriptRuns().size(), runsOfOneRound * (1 + kThreads * kRounds));
  });
}

// Fronts made, used and ended on one thread while another makes every call of the C interface:
// each side answers as alone. A front that ends leaves the core's uninstall table standing (the
// core's removal still runs its script).
TEST(UninstallerThreads, TheSecondFrontBesideTheCInterface) {
  RunInSandbox([] {
    InstallProducts(kProducts);
    PrepareUninstaller();
    std::string folder = UNINSTALLERCORE_FIXTURE_DIR;
    folder.pop_back();
    static const int kRounds = 6;
    Round reference;
    std::vector<std::string> answers;
    std::atomic<int> differing(0);
    {
      OutputTo output(kFrontOutput);
      CreatePurgonaCore();
      reference = OneRound(folder);
      {
        PurgonaUnistall front;
        answers = FrontAnswers(front);
      }
      std::thread host([&] {
        for (int r = 0; r < kRounds; ++r)
          if (!(OneRound(folder) == reference)) ++differing;
      });
      std::thread second([] {
        for (int r = 0; r < kRounds; ++r) {
          PurgonaUnistall front;
          kFrontCalls[0].call(front);
          kFrontCalls[1].call(front);
        }
      });
      host.join();
      second.join();
      DestroyPurgonaCore();
    }
    const std::string out = ReadFile(kFrontOutput);
    ASSERT_EQ(reference.detection.result, rcSucceeded);
    ASSERT_EQ(reference.removals, (std::vector<int>{rcFailed, rcSucceeded, rcSucceeded, rcNullInput}));
    EXPECT_EQ(differing.load(), 0);
    // The front's listing is its own; its removal's lines the core's removal may print as well.
    EXPECT_EQ(Count(out, answers[0]), static_cast<size_t>(1 + kRounds)) << out;
    EXPECT_GE(Count(out, answers[1]), static_cast<size_t>(1 + kRounds)) << out;
    // Transmission's script: twice in each round of the C interface (all of a type, and its id),
    // twice in the front's first answers (its id, and all), once in each round of the front.
    const std::vector<std::string> runs = ScriptRuns();
    EXPECT_EQ(static_cast<size_t>(std::count(runs.begin(), runs.end(),
                                             "ran Purgona_Transmission_The_Transmission_Project_1_Uninstall")),
              static_cast<size_t>(2 + 2 + 2 * kRounds + kRounds));
  });
}

}  // namespace
