// The common peer-to-peer functions: versions, the running check, ending a client and the
// network names, through the dispatcher on the fixture clients' table rows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "P2pCommon.h"
#include "P2pFixture.h"
#include "ProcessUtils.h"
#include "Sandbox.h"
#include "Waiting.h"

using namespace p2ptest;

namespace {

const char kClientProgram[] = "/Applications/Fixture Client.app/Contents/MacOS/p2pfixture-client";

// Whether the call ended the process, asked once the signals it sent have been dealt with: the
// termination returns after its signals, not after the end they bring.
bool Ended(pid_t pid) { return testsupport::EndedOnceSettled(pid); }

// A shell whose arguments hold `name` but whose program is the shell: a command-line match
// takes it for the client, an executable match does not. Killed and reaped when it goes.
class Decoy {
 public:
  explicit Decoy(const char* name) {
    m_pid = ::fork();
    if (m_pid == 0) {
      ::execl("/bin/sh", "sh", "-c", "sleep infinity; exit 0", name, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return CommandLine().find(name) != std::string::npos; }));
  }
  ~Decoy() {
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  pid_t pid() const { return m_pid; }
  std::string CommandLine() const {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : line)
      if (c == '\0') c = ' ';
    return line;
  }

 private:
  pid_t m_pid = -1;
};

// The program making the call in the caller cases: a copy of this test program under the first
// name product kCallerListed lists. Started with kCallerResultVariable naming a file, it only
// makes the termination call and writes its result and output there.
const char kCallerProgram[] = "/opt/fixture/p2pfixture-caller";
const char kCallerResultVariable[] = "P2P_FIXTURE_CALLER_RESULT";
const char kCallerResultFile[] = "/tmp/p2p-caller-result";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The caller's side: "<result> <output's kind> <output as an integer>".
void CallAsListedCaller(const char* resultFile) {
  ASSERT_TRUE(StartP2pFramework());
  typeProperty output;
  const int rc = Invoke(kCallerListed, kTerminateProcess, output);
  testsupport::WriteFile(resultFile, std::to_string(rc) + " " + std::to_string(output.getType()) +
                                         " " + std::to_string(Int(output)));
  Pelux_Deinit();
}

// The test's side: starts the caller, waits for it and gives back its result and output.
int CallFromListedCaller(typeProperty& output) {
  char self[4096] = {};
  EXPECT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  testsupport::WriteFile(kCallerProgram, testsupport::ReadFile(self), 0755);
  ::unlink(kCallerResultFile);
  const pid_t caller = ::fork();
  if (caller == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
    ::setenv(kCallerResultVariable, kCallerResultFile, 1);
    ::execl(kCallerProgram, kCallerProgram, "--gtest_filter=P2pCommon.TerminationEndsOneProcess",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = -1;
  ::waitpid(caller, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::istringstream result(testsupport::ReadFile(kCallerResultFile));
  int rc = -999, kind = -1, value = -999;
  result >> rc >> kind >> value;
  output = kind == 0 ? typeProperty() : typeProperty(value);
  return rc;
}

}  // namespace

TEST(P2pCommon, Versions) {
  RunWithP2pFramework([] {
    typeProperty output;
    EXPECT_EQ(0, Invoke(kClient, kGetModuleVersion, output));
    EXPECT_EQ(L"3.6.7336.2", Text(output));
    EXPECT_EQ(0, ImplP2p_Common_GetModuleVersion(0, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, Invoke(kClient, kGetProductVersion, output));
    testsupport::MakeAppBundle("/Applications/Fixture Client.app", "com.fixture.p2pclient", "2.1");
    EXPECT_EQ(0, Invoke(kClient, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"2.1"}, Texts(output));
  });
}

// A listed name with a path matches by its last component; an empty list is no client running.
TEST(P2pCommon, RunningCheck) {
  RunWithP2pFramework([] {
    typeProperty output;
    EXPECT_EQ(0, Invoke(kClient, kIsRunning, output));
    EXPECT_EQ(0, Int(output));
    {
      FixtureProcess client(kClientProgram);
      EXPECT_EQ(0, Invoke(kClient, kIsRunning, output));
      EXPECT_EQ(1, Int(output));
    }
    EXPECT_EQ(0, Invoke(kEmptyLists, kIsRunning, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(-1, Invoke(kWithoutLists, kIsRunning, output));
  });
}

// The client is ended by its executable's own name. A decoy whose arguments hold the name,
// started first, is left alone, although the running check (which only looks, by command line)
// counts it.
TEST(P2pCommon, TerminationByExecutableName) {
  RunWithP2pFramework([] {
    Decoy decoy("Transmission");
    ASSERT_NE(std::string::npos, decoy.CommandLine().find("Transmission"));
    typeProperty output;
    EXPECT_EQ(0, Invoke(kTransmission, kIsRunning, output));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ(0, Invoke(kTransmission, kTerminateProcess, output));
    EXPECT_EQ(0, output.getType());  // nothing of the name runs: no answer written

    FixtureProcess client("/Applications/Transmission.app/Contents/MacOS/Transmission");
    EXPECT_EQ(0, Invoke(kTransmission, kTerminateProcess, output));
    EXPECT_EQ(1, Int(output));
    EXPECT_TRUE(Ended(client.pid()));
    EXPECT_FALSE(Ended(decoy.pid()));
  });
}

// The termination ends one process: the first the look-up finds (by executable, in id order)
// for the first listed name that runs. Further processes of that name and those of later names
// run on; the caller is never taken for the client, even when it runs under a listed name.
TEST(P2pCommon, TerminationEndsOneProcess) {
  if (const char* resultFile = std::getenv(kCallerResultVariable)) {
    CallAsListedCaller(resultFile);
    return;
  }
  const struct {
    const char* what;
    int product;
    std::vector<std::string> programs;  // started in this order, so their ids rise with it
    bool fromListedCaller;              // the call made by kCallerProgram, not by this test
    int ended;                          // the index of the one process ended; -1: none
  } cases[] = {
      {"two processes of the first name and one of the second", kTwoProcesses,
       {"/opt/fixture/a/p2pfixture-first", "/opt/fixture/b/p2pfixture-first",
        "/opt/fixture/p2pfixture-second"},
       false, 0},
      {"the first name not running: the second name's", kTwoProcesses,
       {"/opt/fixture/p2pfixture-second", "/opt/fixture/b/p2pfixture-second"}, false, 0},
      {"nothing listed running", kTwoProcesses, {}, false, -1},
      {"the caller alone under the first name: the second name's", kCallerListed,
       {"/opt/fixture/p2pfixture-second"}, true, 0},
      {"another process under the caller's name", kCallerListed,
       {"/opt/fixture/p2pfixture-second", "/opt/fixture/c/p2pfixture-caller"}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunWithP2pFramework([&c] {
      std::vector<std::unique_ptr<FixtureProcess>> started;
      for (const std::string& program : c.programs)
        started.push_back(std::make_unique<FixtureProcess>(program));
      if (c.ended >= 0) {
        // The process to be ended is the one the look-up gives first.
        const std::string& program = c.programs[c.ended];
        std::vector<int> pids;
        ASSERT_EQ(0, CProcessUtils::GetProcessIdListByExecutableName(
                         Wide(program.substr(program.rfind('/') + 1)), pids, false));
        ASSERT_FALSE(pids.empty());
        ASSERT_EQ(started[c.ended]->pid(), pids.front());
      }
      typeProperty output;
      EXPECT_EQ(0, c.fromListedCaller ? CallFromListedCaller(output)
                                      : Invoke(c.product, kTerminateProcess, output));
      if (c.ended < 0) {
        EXPECT_EQ(0, output.getType());  // nothing written
      } else {
        EXPECT_EQ(1, Int(output));
      }
      for (size_t i = 0; i < started.size(); ++i)
        EXPECT_EQ(static_cast<int>(i) == c.ended, Ended(started[i]->pid())) << c.programs[i];
    });
  }

  RunWithP2pFramework([] {
    typeProperty output;
    EXPECT_EQ(0, Invoke(kEmptyLists, kTerminateProcess, output));
    EXPECT_EQ(0, output.getType());
    EXPECT_EQ(-1, Invoke(kWithoutLists, kTerminateProcess, output));
  });
}

// Names in the keys' order; a key not in the table ends the call with the names before it.
TEST(P2pCommon, SupportedNetworks) {
  RunWithP2pFramework([] {
    const struct {
      int product;
      int rc;
      std::vector<std::wstring> names;
    } cases[] = {{kClient, 0, {L"Gnutella", L"eDonkey2K"}},
                 {kTransmission, -1, {L"BitTorrent"}},
                 {kTwoProcesses, 0, {L"Kad", L"KEY"}},
                 {kEmptyLists, 0, {}},
                 {kWithoutLists, -1, {}}};
    for (const auto& c : cases) {
      typeProperty output;
      EXPECT_EQ(c.rc, Invoke(c.product, kGetSupportedNetworks, output)) << c.product;
      EXPECT_EQ(c.names, Texts(output)) << c.product;
    }
  });
}

TEST(P2pCommon, NetworkNames) {
  const struct {
    const wchar_t* key;
    const wchar_t* name;
  } cases[] = {
      {L"P2P_NETWORK_GNUTELLA", L"Gnutella"},   {L"P2P_NETWORK_FASTTRACK", L"FastTrack"},
      {L"P2P_NETWORK_EDONKEY", L"eDonkey"},     {L"P2P_NETWORK_BITTORRENT", L"BitTorrent"},
      {L"P2P_NETWORK_WPNP", L"WPNP"},           {L"P2P_NETWORK_GNUTELLA2", L"Gnutella2"},
      {L"P2P_NETWORK_EDONKEY2K", L"eDonkey2K"}, {L"P2P_NETWORK_OVERNET", L"Overnet"},
      {L"P2P_NETWORK_KAD", L"Kad"},             {L"P2P_NETWORK_NAPSTER", L"Napster"},
      {L"P2P_NETWORK_ZEPP", L"Zepp"},           {L"P2P_NETWORK_ARES", L"Ares"},
      {L"P2P_NETWORK_OPENFT", L"OpenFT"},       {L"P2P_NETWORK_KEY", L"KEY"},
      {L"P2P_NETWORK_MUTE", L"MUTE"},           {L"P2P_NETWORK_SOULSEEK", L"SoulSeek"},
      {L"P2P_NETWORK_DIRECTCONNECT", L"DirectConnect"},
      {L"P2P_NETWORK_NEONET", L"NEOnet"},       {L"P2P_NETWORK_OPENNAP", L"Opennap"},
      {L"P2P_NETWORK_WINDOWSNAP", L"Windows nap"},
      {L"P2P_NETWORK_FREENET", L"Freenet"},     {L"P2P_NETWORK_SKYPE", L"Skype"},
      {L"P2P_NETWORK_MOJO", L"Mojo"},
      // Exact comparison only.
      {L"p2p_network_kad", L""},                {L"P2P_NETWORK_KAD ", L""},
      {L"P2P_NETWORK_", L""},                   {L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::wstring(c.name), ImplP2p_Common_NetworkStringToNetwork(c.key))
        << std::wstring(c.key);
}
