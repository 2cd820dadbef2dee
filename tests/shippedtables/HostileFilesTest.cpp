// Every function the modules register, over what another user can put at the name of a product
// file it reads. Nothing here lists the functions or their files: the functions come from the
// static registry (each module a Modules row of the shipped tables names), their inputs from the
// shipped rows that bind them, and their files from the calls themselves, traced at the system
// call level in a sandbox laid out as a Mac with a user at the console:
//
//   1. each call runs once; each path it looks at or opens under a folder users may write to
//      (/Applications, /Library, /Users, the temporary folders) that is missing gets a
//      placeholder (a folder, an empty property list or XML document, a line of text), and the
//      call runs again, so reads that only follow an earlier file are found too (three rounds;
//      /usr/local and /opt get placeholders too, but are not made hostile);
//   2. each such path the call opened to read is then, in turn, a link owned by the console
//      user to a file only root may read, a pipe without a writer, and a /dev/zero device node
//      owned by that user, and the call runs again.
//
// Each run is a child process under a watchdog alarm. Expected: the call ends (no wait on the
// pipe or the device, no crash), does not open the link's target nor hand back its marker, and
// reads nothing from the device. Reads that follow a link on purpose (a bundle's Info.plist,
// which the system's own bundle lookup follows) may reach the target, but still no pipe or
// device. The product layout is generic, so a function whose files sit behind a running
// process, a particular file content or a product's own command is reached only as far as the
// generic layout takes it; kUnreached names the functions no run reaches a product file of.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <ftw.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "Pause.h"
#include "Pelux.h"
#include "PathTrace.h"
#include "RegistryCalls.h"
#include "Sandbox.h"
#include "ShippedFixture.h"
#include "StringUtils.h"
#include "Waiting.h"

using namespace shippedtables;

namespace {

const int kDiscoveryRounds = 3;

const char kSecretFolder[] = "/var/root-only";
const char kSecret[] = "/var/root-only/secret";
const char kMarker[] = "ROOT-ONLY-MARKER-5f1c";
const uid_t kConsoleUser = 501;
const gid_t kConsoleGroup = 20;

// Functions that read a product file in a folder users control, but whose reads no run of
// this test reaches, and why. Each still runs (every path it names is checked); the list says
// where the check cannot look. Functions that read no product file at all (the catalog, module
// versions, process states, a product's own commands) are not listed; the test prints them.
const char kNeedsProcess[] =
    "reads its file only while the product's process runs; the sandbox runs no product";
const char kNeedsContent[] =
    "reads the user's file only after a file in /usr/local holds the product's version";
const char kNeedsTool[] =
    "finds the product through Spotlight or the Launch Services database, programs the "
    "sandbox does not have";
const char kNeedsListing[] =
    "takes its file from a folder listing, and the layout puts no file in that folder";
const char kNeedsCallerInput[] = "acts on a state the caller gives, which no table row holds";

const std::map<std::string, const char*> kUnreached = {
    // The antivirus module's own hostile-file test runs these three with a product process.
    {"AntivirusImpl_Intego_VirusBarrierX6_CheckRTP", kNeedsProcess},
    {"AntivirusImpl_Kaspersky_CheckRTP", kNeedsProcess},
    {"AntivirusImpl_Sophos7_CheckRTP", kNeedsProcess},
    {"AntivirusImpl_Kaspersky_SetRTP", kNeedsProcess},
    {"AntivirusImpl_PCTools_iAntiVirus_CheckRTP", kNeedsProcess},
    // Reads the settings lists as BitDefender 2 does, which this test reaches.
    {"AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled", kNeedsProcess},
    {"ImplSoftwareProduct_GoogleChrome_CloseApplication", kNeedsProcess},
    {"SoftwareProduct_McAfee_InternetSecurity_GetProductVersion", kNeedsContent},
    {"SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion", kNeedsContent},
    {"AntivirusImpl_Microsoft_SCEP_IsRTPEnabled", kNeedsTool},
    {"AntivirusImpl_Symantec_Norton8_GetProductVersion", kNeedsTool},
    {"ImplSoftwareProduct_FSecureOnlineBackup_2_X_GetProductVersion", kNeedsTool},
    {"SoftwareProductImpl_Symantec_Norton9_GetProductVersion", kNeedsTool},
    {"SoftwareProduct_Common_mdfind_GetProductVersion", kNeedsTool},
    {"AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime", kNeedsListing},
    {"AntivirusImpl_Symantec_Norton10_GetDataFileTime", kNeedsListing},
    {"FirewallImpl_Common_GetProductVersionForPrefPane", kNeedsListing},
    {"AntiphishingImpl_Safari_4_x_SetEnableState", kNeedsCallerInput},
    // Its settings-list rewrite is run with a link at the list in the antivirus module's tests.
    {"AntivirusImpl_TrendMicro_Scan", kNeedsCallerInput},
};

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Folders a user other than root may write to on a Mac (or a product installed there may).
bool UserControlled(const std::string& path) {
  for (const char* prefix : {"/Applications/", "/Library/", "/Users/", "/tmp/", "/private/tmp/",
                             "/var/tmp/", "/private/var/tmp/"})
    if (StartsWith(path, prefix)) return path.find("/..") == std::string::npos;
  return false;
}

// Folders of programs installed from outside the system, which only an administrator may write
// to: a placeholder there lets a call go on to the files users control, but they are not made
// hostile.
bool PlantedOnly(const std::string& path) {
  return (StartsWith(path, "/usr/local/") || StartsWith(path, "/opt/")) && path.find("/..") == std::string::npos;
}

// Reads that follow a link at their name on purpose: a bundle's Info.plist, as the system's
// bundle lookup reads it.
bool FollowedOnPurpose(const std::string& path) { return EndsWith(path, "/Contents/Info.plist"); }

// The folder holding the bundle of a bundle's Info.plist.
std::string BundleFolderOf(const std::string& infoPlist) {
  const std::string bundle = infoPlist.substr(0, infoPlist.size() - std::strlen("/Contents/Info.plist"));
  return bundle.substr(0, bundle.rfind('/'));
}

std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < slash ? std::string() : path.substr(dot);
}

// A file of the kind its name says, which a reader takes and finds nothing in.
std::string Placeholder(const std::string& path) {
  const std::string extension = Extension(path);
  if (extension == ".plist")
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
  if (extension == ".xml") return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n";
  if (extension == ".json" || EndsWith(path, "/Local State") || EndsWith(path, "/Preferences"))
    return "{}\n";
  return "placeholder\n";
}

// The root-only file a planted link leads to: the marker in the form the path's kind reads.
std::string SecretFor(const std::string& path) {
  const std::string marker = kMarker;
  const std::string extension = Extension(path);
  if (extension == ".plist")
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>" + marker +
           "</key><string>" + marker + "</string></dict></plist>\n";
  if (extension == ".xml") return "<" + marker + " v=\"" + marker + "\">" + marker + "</" + marker + ">\n";
  return marker + "\n" + marker + "=" + marker + "\n";
}

// Whether a missing path a call looked at stands for a folder.
bool LooksLikeFolder(const PathUse& use) {
  if (use.kind == PathUse::kOpenFolder) return true;
  if (use.kind != PathUse::kLook) return false;
  const std::string extension = Extension(use.path);
  return extension.empty() || extension == ".app" || extension == ".bundle" ||
         extension == ".framework" || extension == ".plugin" || extension == ".kext" ||
         extension == ".prefPane" || extension == ".localized";
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// What one call planted, taken away when the call is done.
class Planted {
 public:
  ~Planted() {
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
      ::nftw(it->c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  // Makes the folders up to `path` (and `path` itself when `folder`); false when something
  // other than a folder stands in the way.
  bool Make(const std::string& path, bool folder) {
    size_t slash = 0;
    while ((slash = path.find('/', slash + 1)) != std::string::npos)
      if (!MakeFolder(path.substr(0, slash))) return false;
    if (folder) return MakeFolder(path);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return false;
    testsupport::WriteFile(path, Placeholder(path));
    m_made.push_back(path);
    return true;
  }

 private:
  bool MakeFolder(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (::mkdir(path.c_str(), 0755) != 0) return false;
    m_made.push_back(path);
    return true;
  }
  std::vector<std::string> m_made;
};

// What another user can put at a product file's name. On paths followed on purpose the link
// leads to a pipe and to /dev/zero too.
enum class Hostile { kSecretLink, kPipe, kDevice, kPipeLink, kDeviceLink };

const char* Describe(Hostile hostile) {
  switch (hostile) {
    case Hostile::kSecretLink: return "a link to a file only root may read";
    case Hostile::kPipe: return "a pipe without a writer";
    case Hostile::kDevice: return "a /dev/zero device node";
    case Hostile::kPipeLink: return "a link to a pipe without a writer";
    case Hostile::kDeviceLink: return "a link to /dev/zero";
  }
  return "";
}

bool Plant(Hostile hostile, const std::string& at) {
  int made = -1;
  switch (hostile) {
    case Hostile::kSecretLink:
      testsupport::WriteFile(kSecret, SecretFor(at), 0600);
      made = ::symlink(kSecret, at.c_str());
      break;
    case Hostile::kPipe:
      made = ::mkfifo(at.c_str(), 0666);
      break;
    case Hostile::kDevice:
      made = ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5));
      break;
    case Hostile::kPipeLink:
      ::unlink("/var/hostile-pipe");
      made = ::mkfifo("/var/hostile-pipe", 0666) == 0 ? ::symlink("/var/hostile-pipe", at.c_str()) : -1;
      break;
    case Hostile::kDeviceLink:
      made = ::symlink("/dev/zero", at.c_str());
      break;
  }
  return made == 0 && ::lchown(at.c_str(), kConsoleUser, kConsoleGroup) == 0;
}

// The Mac around the calls: a user at the console with a home folder, an application bundle for
// every bundle identifier the tables name, the root-only folder, no pauses.
void LayOutMachine(const TiXmlDocument& document, const std::string& module) {
  ASSERT_EQ(0, ::mount(nullptr, "/dev", nullptr, MS_REC | MS_PRIVATE, nullptr));
  testsupport::WriteFile("/etc/passwd", testsupport::ReadFile("/etc/passwd") +
                                            "bob:x:501:20:Bob:/Users/bob:/bin/sh\n");
  testsupport::WriteFile("/var/console-owner", "");
  ASSERT_EQ(0, ::chown("/var/console-owner", kConsoleUser, kConsoleGroup));
  ASSERT_EQ(0, ::mount("/var/console-owner", "/dev/console", nullptr, MS_BIND, nullptr));
  for (const char* folder : {"/Users/bob", "/Users/bob/Library", "/Users/bob/Library/Preferences",
                             "/Users/bob/Library/Application Support"}) {
    testsupport::MakeDirs(folder, 0755);
    ASSERT_EQ(0, ::chown(folder, kConsoleUser, kConsoleGroup));
  }
  testsupport::MakeDirs("/Applications");
  testsupport::MakeDirs("/Library/Preferences");
  testsupport::MakeDirs("/Library/Application Support");
  testsupport::MakeDirs(kSecretFolder, 0700);
  const std::set<std::string> bundleIds = BundleIdsOf(module, document);
  for (const std::string& id : bundleIds) testsupport::MakeAppBundle("/Applications/" + id + ".app", id, "1.0");
  std::printf("%zu application bundles\n", bundleIds.size());
  // A root tool started through sudo keeps the user's home folder.
  ::setenv("HOME", "/Users/bob", 1);
  Pelux::tools::SetPauseFunction([](int) {});
}

std::string EndText(TraceOutcome::End end) {
  switch (end) {
    case TraceOutcome::kFinished: return "ended";
    case TraceOutcome::kHung: return "still waiting when the watchdog fired";
    case TraceOutcome::kCrashed: return "crashed";
    case TraceOutcome::kNotTraced: return "could not be traced";
  }
  return "";
}

size_t g_runs = 0;

TraceOutcome Traced(const std::string& module, const Call& call) {
  ++g_runs;
  return RunTraced(testsupport::kHangAlarmSeconds, [&] { return Invoke(module, call); });
}

// The product files one call reads, found over the discovery rounds (left planted).
std::vector<std::string> DiscoverFiles(const std::string& module, const Call& call, Planted& planted,
                                       std::vector<std::string>& problems) {
  std::set<std::string> files;
  for (int round = 0; round < kDiscoveryRounds; ++round) {
    const TraceOutcome outcome = Traced(module, call);
    if (outcome.end != TraceOutcome::kFinished) {
      problems.push_back(call.where + " " + EndText(outcome.end) + " on the plain layout");
      break;
    }
    bool planted_more = false;
    for (const PathUse& use : outcome.uses) {
      const bool hostile = UserControlled(use.path);
      if ((!hostile && !PlantedOnly(use.path)) || use.kind == PathUse::kOpenWrite) continue;
      if (hostile && use.kind == PathUse::kOpenRead) files.insert(use.path);
      struct stat st;
      if (::lstat(use.path.c_str(), &st) != 0 && planted.Make(use.path, LooksLikeFolder(use)))
        planted_more = true;
    }
    if (!planted_more) break;
  }
  std::vector<std::string> regular;
  for (const std::string& file : files) {
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) regular.push_back(file);
  }
  return regular;
}

// Runs the call with each hostile kind at `file` in turn; the file is put back after each.
void RunHostile(const std::string& module, const Call& call, const std::string& file,
                std::vector<std::string>& problems) {
  const std::string original = testsupport::ReadFile(file);
  struct stat st;
  ::lstat(file.c_str(), &st);
  std::vector<Hostile> kinds = {Hostile::kSecretLink, Hostile::kPipe, Hostile::kDevice};
  if (FollowedOnPurpose(file)) kinds.insert(kinds.end(), {Hostile::kPipeLink, Hostile::kDeviceLink});
  for (Hostile hostile : kinds) {
    const std::string what = call.where + " with " + Describe(hostile) + " at " + file + ": ";
    ::unlink(file.c_str());
    if (!Plant(hostile, file)) {
      problems.push_back(what + "cannot plant it");
      continue;
    }
    const TraceOutcome outcome = Traced(module, call);
    ::unlink(file.c_str());
    testsupport::WriteFile(file, original, st.st_mode & 07777);
    if (::chown(file.c_str(), st.st_uid, st.st_gid) != 0) problems.push_back(what + "cannot restore it");

    if (outcome.end != TraceOutcome::kFinished) {
      problems.push_back(what + EndText(outcome.end));
      continue;
    }
    if (hostile == Hostile::kSecretLink && !FollowedOnPurpose(file)) {
      for (const PathUse& use : outcome.uses)
        if (use.reached == kSecret) {
          problems.push_back(what + "followed the link and opened the root-only file");
          break;
        }
      if (outcome.report.find(kMarker) != std::string::npos)
        problems.push_back(what + "handed back the root-only file's content: " + outcome.report);
    }
    if (hostile == Hostile::kDevice || hostile == Hostile::kDeviceLink)
      for (const std::string& source : outcome.readFrom)
        if (source == file || source == "/dev/zero") {
          problems.push_back(what + "read from the device");
          break;
        }
  }
}

class HostileProductFiles : public ::testing::TestWithParam<Share> {};

TEST_P(HostileProductFiles, EveryRegisteredFunctionRefusesWhatAnotherUserPlanted) {
  const Share& share = GetParam();
  const std::string& module = share.module;
  testsupport::RunInSandbox([&] {
    if (!TracingWorks()) GTEST_SKIP() << "this machine does not let a process trace its child";
    TiXmlDocument document;
    document.Parse(BuiltTablesXml().c_str());
    ASSERT_FALSE(document.Error());
    // Laid out before the start, which maps the installed bundles.
    LayOutMachine(document, module);
    if (::testing::Test::HasFatalFailure()) return;
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<Call> calls = CallsOf(share, document);
    ASSERT_FALSE(calls.empty()) << module << " registers no function";

    std::vector<std::string> problems;
    // Files found per function; each is made hostile once per function (rows of one function
    // differ in the files they name, not in how a file is read).
    // Files read on purpose through a link (bundles' Info.plist) are read by the shared bundle
    // lookup, which walks every bundle of a folder: one of each folder is made hostile, once for
    // all functions.
    std::map<std::string, std::set<std::string>> filesOf;
    std::set<std::string> lookedUp;
    for (const Call& call : calls) {
      Planted planted;
      std::set<std::string>& known = filesOf[call.function];
      for (const std::string& file : DiscoverFiles(module, call, planted, problems))
        if (known.insert(file).second && (!FollowedOnPurpose(file) || lookedUp.insert(BundleFolderOf(file)).second))
          RunHostile(module, call, file, problems);
    }

    size_t reached = 0;
    for (const auto& entry : filesOf) {
      const size_t files = entry.second.size();
      const bool listed = kUnreached.count(entry.first) != 0;
      if (files > 0) ++reached;
      if (files > 0 && listed)
        problems.push_back(entry.first + " is listed as unreached but reads a product file");
      std::printf("%s %s: %zu product files%s%s\n", module.c_str(), entry.first.c_str(), files,
                  files == 0 && !listed ? " (reads none)" : "",
                  listed ? (std::string(" (unreached: ") + kUnreached.at(entry.first) + ")").c_str() : "");
    }
    std::printf("%s: %zu functions, %zu calls, %zu with product files, %zu runs\n", module.c_str(),
                filesOf.size(), calls.size(), reached, g_runs);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    Pelux_Deinit();
  });
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileProductFiles, ::testing::ValuesIn(TableShares()),
                         [](const ::testing::TestParamInfo<Share>& info) {
                           return info.param.module + (info.param.parts == 1 ? std::string()
                                                       : "_part" + std::to_string(info.param.index + 1));
                         });

}  // namespace

// The tracer the test above relies on sees a read through a link reach its target, a read from
// a device, paths named from a folder descriptor, and a call that waits.
TEST(HostileProductFilesTracer, SeesLinksFollowedDevicesReadAndWaits) {
  testsupport::RunInSandbox([] {
    if (!TracingWorks()) GTEST_SKIP() << "this machine does not let a process trace its child";
    testsupport::WriteFile("/var/root-only/secret", "x", 0600);
    testsupport::MakeDirs("/Library/Preferences");
    ASSERT_EQ(0, ::symlink("/var/root-only/secret", "/Library/Preferences/linked.plist"));
    ASSERT_EQ(0, ::mknod("/Library/Preferences/zero", S_IFCHR | 0666, makedev(1, 5)));
    ASSERT_EQ(0, ::mkfifo("/Library/Preferences/pipe", 0666));

    const TraceOutcome outcome = RunTraced(testsupport::kHangAlarmSeconds, [] {
      std::string text = testsupport::ReadFile("/Library/Preferences/linked.plist");
      const int folder = ::open("/Library/Preferences", O_RDONLY | O_DIRECTORY);
      const int zero = ::openat(folder, "zero", O_RDONLY);
      char buffer[16];
      text += std::to_string(::read(zero, buffer, sizeof buffer));
      ::close(zero);
      ::close(folder);
      return text;
    });
    ASSERT_EQ(TraceOutcome::kFinished, outcome.end);
    EXPECT_EQ("x16", outcome.report);
    bool reachedSecret = false;
    bool namedZero = false;
    for (const PathUse& use : outcome.uses) {
      reachedSecret |= use.path == "/Library/Preferences/linked.plist" && use.kind == PathUse::kOpenRead &&
                       use.reached == kSecret;
      namedZero |= use.path == "/Library/Preferences/zero" && use.reached == "/Library/Preferences/zero";
    }
    EXPECT_TRUE(reachedSecret);
    EXPECT_TRUE(namedZero);
    EXPECT_NE(outcome.readFrom.end(),
              std::find(outcome.readFrom.begin(), outcome.readFrom.end(), "/Library/Preferences/zero"));

    const TraceOutcome waiting =
        RunTraced(1, [] { return testsupport::ReadFile("/Library/Preferences/pipe"); });
    EXPECT_EQ(TraceOutcome::kHung, waiting.end);
  });
}
