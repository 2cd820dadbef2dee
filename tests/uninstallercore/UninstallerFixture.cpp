// The uninstaller tests' fixture: products, uninstaller set-up, program copies and runs.
#include "UninstallerFixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "Pelux.h"
#include "PurgonaInterface.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"

namespace uninstallertest {
namespace {

struct FixtureProduct {
  int id;
  const char* name;  // the bundle's folder and CFBundleName
  const char* bundleId;
  const char* version;
};
const FixtureProduct kProducts[] = {
    {8001, "Sophos Anti-Virus", "com.sophos.sav", "8.0.12"},
    {11000, "VirusBarrier X6", "com.intego.NetUpdate", "10.6.3"},
    {23000, "Transmission", "org.zel.transmission", "1.93"},
    {6005, "McAfee Security", "com.mcafee.security", "1.5"},
    {6006, "McAfee Internet Security", "com.mcafee.internetsecurity", "1.5"},
    {7777, "Fixture Unlisted", "com.fixture.unlisted", "3.0"},
};

const char kFixtureDir[] = UNINSTALLERCORE_FIXTURE_DIR;

void InstallOsascript() {
  testsupport::WriteFile("/usr/bin/osascript", testsupport::ReadFile(UNINSTALLERCORE_OSASCRIPT), 0755);
}

}  // namespace

void InstallProducts(const std::vector<int>& ids) {
  testsupport::LayOutMacApplications();
  for (int id : ids) {
    auto product = std::find_if(std::begin(kProducts), std::end(kProducts),
                                [id](const FixtureProduct& p) { return p.id == id; });
    ASSERT_NE(product, std::end(kProducts)) << id;
    testsupport::MakeAppBundle(std::string("/Applications/") + product->name + ".app", product->bundleId,
                               product->version,
                               std::string("\t<key>CFBundleName</key>\n\t<string>") + product->name + "</string>\n");
  }
}

void PrepareUninstaller(const std::string& archive) {
  InstallOsascript();
  typeProperty settings;
  const std::string folder = kFixtureDir;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(folder.begin(), folder.end()));
  ASSERT_EQ(0, Pelux_Config(&settings));
  g_sUninstallScriptPath = folder + archive;
  ProgressFlag("1");
  ExcludedFilePath("");
  SetLogPath("/var/purgona-log", "uninstall.log");
  SwtichLogState(true);
  SetLogLevel(1);
}

std::vector<std::string> ScriptRuns() {
  std::vector<std::string> runs;
  if (access("/var/uninstall-runs", F_OK) != 0) return runs;
  std::istringstream lines(testsupport::ReadFile("/var/uninstall-runs"));
  for (std::string line; std::getline(lines, line);) runs.push_back(line);
  std::sort(runs.begin(), runs.end());
  return runs;
}

void InstallProgram(const std::string& folder, const std::string& archive) {
  InstallOsascript();
  testsupport::MakeDirs(folder);
  // A copy, not a link: the program finds its folder from its own path, which a link resolves.
  testsupport::WriteFile(folder + "/purgona", testsupport::ReadFile(UNINSTALLERCORE_PURGONA), 0755);
  const std::string library = UNINSTALLERCORE_LIBRARY;
  const std::string libraryName = library.substr(library.rfind('/') + 1);
  ASSERT_EQ(0, symlink(library.c_str(), (folder + "/" + libraryName).c_str()));
  testsupport::WriteFile(folder + "/tables.dat", testsupport::ReadFile(std::string(kFixtureDir) + "tables.dat"));
  testsupport::WriteFile(folder + "/Script.zip", testsupport::ReadFile(std::string(kFixtureDir) + archive));
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& output, const int* gate) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    char byte;
    if (gate != nullptr && (close(gate[1]) != 0 || read(gate[0], &byte, 1) != 0)) _exit(123);
    const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || dup2(file, 1) != 1 || dup2(file, 2) != 2) _exit(125);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

const char kScriptStarted[] = "/var/script-started";

pid_t StartedScript() {
  const std::string text = testsupport::PathExists(kScriptStarted) ? testsupport::ReadFile(kScriptStarted) : "";
  return !text.empty() && text.back() == '\n' ? static_cast<pid_t>(std::atol(text.c_str())) : 0;
}

bool StartUntilScriptRuns(const std::vector<std::string>& argv, const std::string& output, pid_t& program,
                          pid_t& script) {
  ::unlink(kScriptStarted);
  program = StartProgram(argv, output);
  const bool ran = testsupport::WaitUntil([] { return StartedScript() != 0; });
  script = StartedScript();
  return ran;
}

int RunProgram(const std::vector<std::string>& argv, std::string& output, const std::string& workingFolder,
               std::string* errors, uid_t user) {
  output.clear();
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  // Standard error kept apart goes to a file: two pipes read one after the other could each
  // wait on the other.
  const char kErrorsFile[] = "/var/purgona-stderr";
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    if (errors == nullptr) {
      dup2(pipeFds[1], 2);
    } else {
      const int file = open(kErrorsFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file < 0 || dup2(file, 2) != 2) _exit(125);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(124);
    if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  const bool ended = pid >= 0 && waitpid(pid, &status, 0) == pid;
  if (errors != nullptr) *errors = testsupport::ReadFile(kErrorsFile);
  if (!ended || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

size_t After(const std::string& text, const std::string& what, size_t from) {
  if (from == std::string::npos) return std::string::npos;
  const size_t found = text.find(what, from);
  return found == std::string::npos ? std::string::npos : found + what.size();
}

}  // namespace uninstallertest
