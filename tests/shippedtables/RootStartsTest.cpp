// Every function the modules register, run as root on a Mac where every application the calls
// may look up (by each bundle identifier the module's rows and the library's code name, and by
// each bundle name the rows hand them) is installed only as another user's bundle: no call hands
// `open` anything that user can change. The functions and their inputs come from the registry
// and the shipped rows, as in the hostile-file test; nothing here lists them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "FileUtils.h"
#include "Pause.h"
#include "Pelux.h"
#include "RegistryCalls.h"
#include "Sandbox.h"
#include "ShippedFixture.h"
#include "TestHelpers.h"

using namespace shippedtables;

namespace {

const char kUsersFolder[] = "/Applications/Shared Tools";
const unsigned kOtherUser = 65534;
// Every run of the stand-in `open`: one argument a line.
const char kOpenRuns[] = "/var/open-runs";

// The bundle names ("APP_NAME") the rows of `module` hand their calls.
std::set<std::string> BundleNamesOf(const std::string& module, const TiXmlDocument& document) {
  std::set<std::string> inputIds;
  for (const auto& entry : RowCalls(module, document)) {
    std::istringstream ids(entry.second.inputIds);
    for (std::string id; std::getline(ids, id, ',');) inputIds.insert(id);
  }
  std::set<std::string> names;
  for (const TiXmlElement* row : Rows(document, "Inputs", "Input"))
    if (inputIds.count(Attr(row, "InputId")) != 0 && Attr(row, "InputName") == "APP_NAME")
      names.insert(Attr(row, "InputValue"));
  return names;
}

// The arguments `open` was given since the record was emptied, that name a bundle root does not
// trust whole (a path argument may carry "./" in front).
std::vector<std::string> UsersPathsOpened() {
  std::vector<std::string> found;
  std::istringstream runs(testsupport::ReadFile(kOpenRuns));
  for (std::string argument; std::getline(runs, argument);) {
    const std::string path = argument.compare(0, 2, "./") == 0 ? argument.substr(1) : argument;
    if (!path.empty() && path[0] == '/' && testsupport::PathExists(path) && !CFileUtils::IsTrustedBundleTree(path))
      found.push_back(argument);
  }
  return found;
}

class RootStartsNoUsersApplication : public ::testing::TestWithParam<Share> {};

TEST_P(RootStartsNoUsersApplication, NoCallHandsOpenAnotherUsersBundle) {
  const Share& share = GetParam();
  testsupport::RunInSandbox([&] {
    ::umask(022);
    TiXmlDocument document;
    document.Parse(BuiltTablesXml().c_str());
    ASSERT_FALSE(document.Error());
    // Laid out before the start, which maps the installed bundles.
    testsupport::MakeDirs("/Applications");
    for (const std::string& id : BundleIdsOf(share.module, document))
      testsupport::MakeAppBundle(std::string(kUsersFolder) + "/" + id + ".app", id, "1.0");
    testsupport::ChownTree(kUsersFolder, kOtherUser);
    for (const std::string& name : BundleNamesOf(share.module, document)) {
      if (name.find('/') != std::string::npos) continue;
      testsupport::MakeAppBundle("/Applications/" + name, "org.example.planted", "1.0");
      testsupport::ChownTree("/Applications/" + name, kOtherUser);
    }
    testsupport::FakeCommand("/usr/bin/open", std::string("printf '%s\\n' \"$@\" >> ") + kOpenRuns);
    Pelux::tools::SetPauseFunction([](int) {});
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;

    std::vector<std::string> problems;
    size_t opens = 0;
    const std::vector<Call> calls = CallsOf(share, document);
    for (const Call& call : calls) {
      testsupport::WriteFile(kOpenRuns, "");
      const int end = testsupport::RunWithWatchdog([&] {
        Invoke(share.module, call);
        return 0;
      });
      if (end == testsupport::kHung || end == testsupport::kCrashed)
        problems.push_back(call.where + (end == testsupport::kHung ? " did not end" : " crashed"));
      if (!testsupport::ReadFile(kOpenRuns).empty()) ++opens;
      for (const std::string& path : UsersPathsOpened())
        problems.push_back(call.where + " handed `open` another user's " + path);
    }
    std::printf("%s: %zu calls, %zu ran `open`\n", share.module.c_str(), calls.size(), opens);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    Pelux_Deinit();
  });
}

INSTANTIATE_TEST_SUITE_P(Modules, RootStartsNoUsersApplication, ::testing::ValuesIn(TableShares()),
                         [](const ::testing::TestParamInfo<Share>& info) {
                           return info.param.module + (info.param.parts == 1 ? std::string()
                                                       : "_part" + std::to_string(info.param.index + 1));
                         });

}  // namespace
