// The dispatcher answers its table look-ups from the data store's indexes; the same calls made
// with fresh queries must give the same in every respect: result, error trail, log lines, the
// implementations run and what they saw, and the caller's input and output afterwards.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DbManager.h"
#include "EngineTestSupport.h"
#include "LogUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"

namespace Pelux {
// Sets the log level directly, as the framework's settings would.
class CLogUtilsTestAccess {
 public:
  static void SetLevel(CLogUtils* log, int level) { log->level = level; }
};
}  // namespace Pelux

using namespace enginetest;

namespace {

struct Call {
  int product;
  int interface;
  int method;
  std::wstring version;
  int inputKind;  // 0 null, 1 empty, 2 map holding K1 and Own, 3 integer
  bool withOutput;
};

// Everything a call leaves behind.
struct Outcome {
  int result = 0;
  int trailCode = 0;
  std::wstring trail;
  std::vector<std::string> logLines;
  std::vector<std::string> calls;
  std::vector<std::wstring> seenInputs;
  std::wstring input;
  std::wstring output;
};

std::string Describe(const Call& call) {
  std::ostringstream text;
  text << "product " << call.product << " interface " << call.interface << " method "
       << call.method << " version '" << std::string(call.version.begin(), call.version.end())
       << "' input kind " << call.inputKind << (call.withOutput ? " with output" : "");
  return text.str();
}

std::vector<Call> GeneratedCalls() {
  const int products[] = {0, 1, 2, 4, 5, 6, 7, 8};
  const wchar_t* versions[] = {L"",    L"0",   L"1",     L"1.0", L"1.5", L"1.b", L"2",
                               L"2.0", L"2.4", L"2.5.1", L"3",   L"5",   L"12",  L"4.9.9"};
  std::mt19937 random(20261214);
  std::vector<Call> calls;
  for (int i = 0; i < 600; ++i) {
    Call call;
    call.product = products[random() % (sizeof products / sizeof products[0])];
    call.interface = random() % 8 == 0 ? 2 : 1;
    call.method = static_cast<int>(random() % 23);
    call.version = versions[random() % (sizeof versions / sizeof versions[0])];
    call.inputKind = static_cast<int>(random() % 4);
    call.withOutput = random() % 3 != 0;
    calls.push_back(call);
  }
  return calls;
}

// The log lines written since `offset` without their time stamps; moves `offset` on.
std::vector<std::string> NewLogLines(const std::string& path, std::streamoff& offset) {
  std::ifstream in(path);
  in.seekg(offset);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(": ") + 2));
  in.clear();
  in.seekg(0, std::ios::end);
  offset = in.tellg();
  return lines;
}

Outcome RunCall(const Call& call, const std::string& logPath, std::streamoff& logOffset) {
  ResetCalls();
  typeProperty input;
  if (call.inputKind == 2) {
    input.addMapVal(std::wstring(L"K1"), std::wstring(L"caller"));
    input.addMapVal(std::wstring(L"Own"), std::wstring(L"kept"));
  } else if (call.inputKind == 3) {
    input = typeProperty(42);
  }
  typeProperty output(17);
  Outcome outcome;
  outcome.result =
      Pelux_InvokeMethod(call.product, call.interface, call.method, call.version,
                         call.inputKind == 0 ? nullptr : &input,
                         call.withOutput ? &output : nullptr, nullptr);
  Pelux_GetLastErrorInfo(outcome.trailCode, outcome.trail);
  outcome.logLines = NewLogLines(logPath, logOffset);
  outcome.calls = Calls();
  for (const typeProperty& seen : SeenInputs()) outcome.seenInputs.push_back(seen.toPrettyString(0));
  outcome.input = input.toPrettyString(0);
  outcome.output = output.toPrettyString(0);
  return outcome;
}

TEST(DispatchIndex, GeneratedCallsGiveWhatFreshQueriesGive) {
  testsupport::RunInSandbox([] {
    testsupport::MakeDirs("/Applications");
    typeProperty settings = FolderSettings(ENGINE_COMPARE_TABLES_DIR);
    ASSERT_EQ(0, Pelux_Config(&settings));
    ASSERT_EQ(0, Pelux_Init());
    RegisterTestImplementations();

    // Everything down to debug lines goes to a log of our own.
    char folder[] = "/tmp/dispatch-index.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    CLogUtils* log = CLogUtils::getInstance();
    Pelux::CLogUtilsTestAccess::SetLevel(log, 3);
    const std::string dir = folder;
    ASSERT_EQ(0, log->SetLogPath(std::wstring(dir.begin(), dir.end()), L"compare"));
    std::string logPath;
    for (const std::string& name : testsupport::ListingOrder(dir)) logPath = dir + "/" + name;
    ASSERT_FALSE(logPath.empty());
    std::streamoff offset = 0;
    NewLogLines(logPath, offset);

    int succeeded = 0;
    int failed = 0;
    for (const Call& call : GeneratedCalls()) {
      Pelux::dbUseIndexes(false);
      const Outcome fresh = RunCall(call, logPath, offset);
      Pelux::dbUseIndexes(true);
      const Outcome indexed = RunCall(call, logPath, offset);
      const std::string what = Describe(call);
      EXPECT_EQ(fresh.result, indexed.result) << what;
      EXPECT_EQ(fresh.trailCode, indexed.trailCode) << what;
      EXPECT_EQ(fresh.trail, indexed.trail) << what;
      EXPECT_EQ(fresh.logLines, indexed.logLines) << what;
      EXPECT_EQ(fresh.calls, indexed.calls) << what;
      EXPECT_EQ(fresh.seenInputs, indexed.seenInputs) << what;
      EXPECT_EQ(fresh.input, indexed.input) << what;
      EXPECT_EQ(fresh.output, indexed.output) << what;
      (fresh.result == 0 ? succeeded : failed)++;
    }
    // The generated calls reach both outcomes in numbers.
    EXPECT_GT(succeeded, 50);
    EXPECT_GT(failed, 50);

    // After unloadCaches the indexes are no longer used (their inputs came from the caches);
    // without tables they answer -14.
    Pelux::unloadCaches();
    EXPECT_FALSE(Pelux::dbIndexesInUse());
    Pelux::CLogUtilsTestAccess::SetLevel(log, -1);
    Pelux_Deinit();
    const Pelux::DbProductRows* product = nullptr;
    EXPECT_EQ(-14, Pelux::dbIndexedProductRows(2, product));
    ASSERT_NE(nullptr, product);
    EXPECT_TRUE(product->rows.empty());
  });
}

}  // namespace
