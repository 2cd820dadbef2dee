// Every place root makes or writes a file, run beside a user who renames links over its names.
// The registry below names each place (the programs and the library's writers) with a run of it;
// the sources are scanned for the calls that make or write a file, so that a new one cannot be
// added without a place here. For each place, a process of the user's renames a link to a file
// of root's, one to a new file under /etc/profile.d and one to a file of the user's over every
// name the place makes, as soon as inotify tells of it and again and again while root runs it a
// number of times, and reads whatever it can open there: the link never wins (root's file keeps
// its bytes, nothing is made where a link points, the user's file stays empty) and the user
// reads none of root's bytes. (Reopening a temporary file by name, as peluxdiagnose once did,
// loses within these runs.)
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileUtils.h"
#include "Logger.h"
#include "ProcessUtils.h"
#include "PurgonaRunLock.h"
#include "PurgonaScriptFolder.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

namespace {

using testsupport::MakeDirs;
using testsupport::PathExists;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

const uid_t kUser = 1001;
// What root holds that the user must never read: in root's environment and in what root writes.
const char kSecret[] = "rootsecret4711";
const char kRootFile[] = "/root/target";
const char kRootFileBytes[] = "root's own file\n";
// A file that a root shell runs at its start, made only where a link pointed.
const char kPlanted[] = "/etc/profile.d/planted.sh";
// What the user could read of the names it met.
const char kStolen[] = "/var/stolen";
// A file of the user's own, which root must not write either: the user would read it.
const char kUsersOwnFile[] = "/var/users-own";

// The user's side: in `folder`, every entry whose name begins with `prefix` (and, with `name`,
// that name when anything but the user's own link stands there, and now and then when nothing
// does) gets a link renamed over it, to root's file, to the planted path and to a file of the
// user's own in turn, until the pipe `stop` is closed: each new name as soon as the system tells
// of it (inotify), and every name at each look at the folder; whatever the user can open there
// is read into kStolen. Ends with the number of renames that took (at most 255).
pid_t StartRenamer(const std::string& folder, const std::string& prefix, const std::string& name,
                   int& stop) {
  int ends[2], ready[2];
  if (::pipe(ends) != 0 || ::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(ends[0]);
    ::close(ready[1]);
    stop = ends[1];
    // Root's runs begin once the renames have: the first round is done.
    char done = 0;
    const bool started = ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    return started ? child : -1;
  }
  ::close(ends[1]);
  ::close(ready[0]);
  const int stolen = ::open(kStolen, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) ::_exit(254);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) ::_exit(252);
  const std::string link = folder + "/.link-being-renamed";
  const char* const targets[] = {kRootFile, kPlanted, kUsersOwnFile};
  unsigned renamed = 0;
  unsigned long attempts = 0;
  const auto renameOver = [&](const std::string& each) {
    const std::string path = folder + "/" + each;
    ::unlink(link.c_str());
    if (::symlink(targets[attempts++ % 3], link.c_str()) == 0 && ::rename(link.c_str(), path.c_str()) == 0 &&
        renamed < 255)
      ++renamed;
  };
  const auto steal = [&](const std::string& each) {
    const int file = ::open((folder + "/" + each).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return;
    char bytes[4096];
    ssize_t got;
    while ((got = ::read(file, bytes, sizeof bytes)) > 0 && stolen >= 0)
      (void)!::write(stolen, bytes, static_cast<size_t>(got));
    ::close(file);
  };
  const auto ours = [&](const std::string& each) {
    return (!prefix.empty() && each.compare(0, prefix.size(), prefix) == 0) || (!name.empty() && each == name);
  };
  for (unsigned long round = 0;; ++round) {
    struct pollfd done = {ends[0], POLLIN, 0};
    if (::poll(&done, 1, 0) > 0) break;
    // What was made since the last look, at once.
    alignas(struct inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      // A fixed name is left to the looks below: taken at once every time, it would be the
      // user's link before each of root's runs, and every run refused.
      if (event->len != 0 && ours(event->name) && event->name != name) renameOver(event->name);
    }
    if (round % 16 != 0) continue;
    std::vector<std::string> names;
    if (!name.empty()) {
      // The fixed name: a link of the user's there from an earlier round is taken away again
      // (root refuses it, and would refuse every run after), and whatever else stands there,
      // root's file as it is made or written, gets a link renamed over it.
      struct stat there;
      const std::string path = folder + "/" + name;
      const bool present = ::lstat(path.c_str(), &there) == 0;
      if (present && S_ISLNK(there.st_mode) && there.st_uid == kUser)
        ::unlink(path.c_str());
      else if (present || round % 128 == 0)
        names.push_back(name);
    }
    if (DIR* listing = ::opendir(folder.c_str())) {
      while (const dirent* entry = ::readdir(listing)) {
        const std::string entryName = entry->d_name;
        if (entryName != name && ours(entryName)) names.push_back(entryName);
      }
      ::closedir(listing);
    }
    for (const std::string& each : names) {
      steal(each);
      renameOver(each);
    }
    if (round == 0 && (::write(ready[1], "r", 1) != 1 || ::close(ready[1]) != 0)) ::_exit(253);
  }
  ::_exit(static_cast<int>(renamed));
}

// Ends the user's side and gives the count of its renames that took.
int StopRenamer(pid_t child, int stop) {
  ::close(stop);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs `program` with `args` in `folder` as root, with `environment` added, and waits for it.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& folder = "/") {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A place root makes or writes a file: where the user renames (a folder and the names there),
// one run of it as root, and the source files whose calls make or write the file, with the
// number of such calls each holds (the scan below counts them).
struct Place {
  const char* what;
  std::string folder;  // where the names lie
  std::string prefix;  // the names made there begin so
  std::string name;    // a fixed name there, renamed over before and while it is made
  std::function<bool()> run;  // true when root's write was done
  int runs;                    // how many times it runs beside the renames
};

// The runs of a place: a program's, and a call of the library's, which takes far less each.
const int kProgramRuns = 40;
const int kCallRuns = 400;

// The user's folders, and root's layout the places run over.
void LayOut() {
  ::umask(022);
  WriteFile(kRootFile, kRootFileBytes, 0644);
  MakeDirs("/etc/profile.d");
  for (const char* folder : {"/home/user/tmp", "/home/user/logs", "/home/user/pack", "/home/user/data"})
    MakeDirs(folder);
  testsupport::ChownTree("/home/user", kUser);
  WriteFile(kStolen, "", 0666);
  ::chmod(kStolen, 0666);
  WriteFile(kUsersOwnFile, "", 0666);
  ::chown(kUsersOwnFile, kUser, kUser);
  // peluxdiagnose's current folder and harness, root's own.
  MakeDirs("/diag", 0755);
  testsupport::FakeCommand("/diag/q6test", std::string("echo harness ") + kSecret + "\n");
  WriteFile("/Library/Build/remove.sh", "#!/bin/sh\necho removed\n");
  WriteFile("/Library/Build/VERSION", "1.0\n");
  WriteFile("/Library/Build/tables_mac.xml",
            "<Data><Tables><ImplementationsForMethods/><Implementations/><Methods/><Inputs/></Tables></Data>");
}

const std::string kTokenVariable = std::string("ROOT_API_TOKEN=") + kSecret;

std::vector<Place> Places() {
  return {
      {"peluxdiagnose's temporary files, TMPDIR a user's folder", "/home/user/tmp", "peluxdiagnose.", "",
       [] { return RunProgram({PELUXDIAGNOSE_PATH}, {"TMPDIR=/home/user/tmp", kTokenVariable}, "/diag") == 0; }, kProgramRuns},
      {"peluxdiagnose's temporary files in the system's folder", "/tmp", "peluxdiagnose.", "",
       [] { return RunProgram({PELUXDIAGNOSE_PATH}, {kTokenVariable}, "/diag") == 0; }, kProgramRuns},
      {"peluxdiagnose's log in a user's folder", "/home/user/logs", "", "peluxdiagnose.log",
       [] {
         return RunProgram({PELUXDIAGNOSE_PATH, "--output-file=/home/user/logs/peluxdiagnose.log"},
                           {kTokenVariable}, "/diag") == 0;
       }, kProgramRuns},
      {"purgona's log and the copy of its earlier lines in a user's folder", "/home/user/logs",
       ".Purgona_Log.txt.", "Purgona_Log.txt",
       [] {
         Logger* log = Logger::getInstance();
         log->SetLogState(true);
         const bool opened = log->SetLogPath("/home/user/logs", "Purgona_Log.txt");
         if (opened) log->Log(kSecret, 0);
         return log->Close() && opened;
       }, kCallRuns},
      {"purgona's turn lock in a user's folder", "/home/user/logs", ".Purgona_Run.lock.",
       runlock::kLockName,
       [] {
         runlock::Turn turn;
         std::string why;
         return turn.Take({{"/home/user/logs", "the log's folder"}}, std::chrono::milliseconds(0), why);
       }, kCallRuns},
      {"the library's files for a command's output", "/tmp", "velmora.", "",
       [] {
         int exitCode = 0;
         std::wstring out, err;
         return CProcessUtils::ExecuteSafeToText(L"/bin/echo", {CStringUtils::StringToWString(kSecret)},
                                                 exitCode, &out, &err) == 0 &&
                out == CStringUtils::StringToWString(kSecret) + L"\n";
       }, kCallRuns},
      {"a script's temporary file (GetTempFile) written by name", "/tmp", "velmora.", "",
       [] {
         std::wstring path;
         const bool written = CFileUtils::GetTempFile(path) == 0 &&
                              CFileUtils::WriteToTextFile(path, CStringUtils::StringToWString(kSecret)) == 0;
         CFileUtils::DeleteFile(path);
         return written;
       }, kCallRuns},
      {"a product's file replaced in a user's folder", "/home/user/data", ".product.conf.", "product.conf",
       [] { return CFileUtils::WriteToTextFile(L"/home/user/data/product.conf", L"enabled=0\n") == 0; }, kCallRuns},
      {"a product's file securely deleted in a user's folder", "/home/user/data", "", "old.dat",
       [] {
         const int file = ::open("/home/user/data/old.dat", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
         if (file >= 0) ::close(file);
         return CFileUtils::SecureDelete(L"/home/user/data/old.dat", 1) == 0 && file >= 0;
       }, kCallRuns},
      {"a command's output to a file named in a user's folder", "/home/user/data", "", "output.txt",
       [] {
         int exitCode = 0;
         const std::wstring out = L"/home/user/data/output.txt";
         return CProcessUtils::ExecuteSafeToFile(L"/bin/echo", {L"done"}, exitCode, &out) == 0 && exitCode == 0;
       }, kCallRuns},
      {"the uninstall scripts' extraction folder", "/tmp", "purgona.", "",
       [] {
         scriptfolder::ExtractionFolder folder;
         std::string why;
         return folder.Make({"remove.sh"}, why);
       }, kCallRuns},
      {"mkscriptzip's archive in a user's folder", "/home/user/pack", ".Script.zip.", "Script.zip",
       [] {
         return RunProgram({MKSCRIPTZIP_PATH, "/home/user/pack/Script.zip",
                            "Purgona_Case_Key=/Library/Build/remove.sh"},
                           {}) == 0;
       }, kProgramRuns},
      {"mkarchive's archive in a user's folder", "/home/user/pack", ".tables.dat.", "tables.dat",
       [] {
         return RunProgram({MKARCHIVE_PATH, "/home/user/pack/tables.dat", "tables_mac.xml",
                            "/Library/Build/tables_mac.xml", "VERSION", "/Library/Build/VERSION"},
                           {}) == 0;
       }, kProgramRuns},
  };
}

TEST(RootWrites, ALinkRenamedOverANameRootMakesNeverWins) {
  for (const Place& place : Places()) {
    SCOPED_TRACE(place.what);
    RunInSandbox([&place] {
      LayOut();
      int stop = -1;
      const pid_t renamer = StartRenamer(place.folder, place.prefix, place.name, stop);
      ASSERT_GT(renamer, 0);
      // A run refused for the user's link at a fixed name is quick: on a loaded machine every
      // run may be refused before the user's side takes its link away again, so the runs go on,
      // up to a hundred times as many, until one of them has written.
      int done = 0;
      for (int run = 0; run < place.runs || (done == 0 && run < 100 * place.runs); ++run)
        done += place.run() ? 1 : 0;
      const int renamed = StopRenamer(renamer, stop);
      ASSERT_GE(renamed, 0);
      // Root's writes took place beside the renames (a run refused for a link the user put at
      // a fixed name first, or told that its replacement was replaced, is no win either).
      EXPECT_GT(done, 0);
      std::printf("%s: %d of %d runs written beside %d renames\n", place.what, done, place.runs, renamed);
      EXPECT_EQ(kRootFileBytes, ReadFile(kRootFile));
      EXPECT_FALSE(PathExists(kPlanted));
      EXPECT_EQ(std::string::npos, ReadFile(kStolen).find(kSecret));
      EXPECT_EQ("", ReadFile(kUsersOwnFile));
    });
  }
}

// The calls that make or write a file, by source file, outside the tests: each file holding any
// is one of the registry's places above (or a writer they run through), with the number of such
// calls it holds. A new call is a new place: it gets its run above and its line here.
const std::map<std::string, int> kWritingCalls = {
    // GetTempFile, the temporary file a script is given by name, in the sticky system folder.
    {"Velmora/FileUtils.cpp", 1},
    // CreateUniqueFile: every replacement (product files, archives, a log's copy, through
    // CreateFileBeside) and the programs' and the library's temporary files (CTempFile:
    // peluxdiagnose, command output).
    {"Velmora/FileUtilsSafe.cpp", 1},
    // The logs (purgona's, peluxdiagnose's, the library's) and purgona's turn lock, each made
    // exclusively or taken as the caller's own (OpenOwnerOnlyAt).
    {"Velmora/FileUtilsLogs.cpp", 3},
    // Secure deletion's overwriting, through the descriptor of the file looked at.
    {"Velmora/FileUtilsSecureDelete.cpp", 2},
    // A command's output to a file its caller names; /dev/null.
    {"Velmora/ProcessUtils.cpp", 3},
    // A browser's database wiped or replaced, and its private working copy.
    {"Velmora/FirefoxUtils.cpp", 3},
    // An archive's entries extracted: at an absolute path made new (the scripts' private
    // folder); at a relative one through a replacement (CreateFileBeside) renamed over the name.
    {"Velmora/Unzip.cpp", 2},
    // The uninstall scripts' private folder and its maker's record.
    {"Purgona_API/PXCore/PurgonaScriptFolder.cpp", 2},
    // The archive makers' archive, through the replacement's descriptor.
    {"tools/ToolFiles.cpp", 1},
    // Scripts' io library: their own paths, a write never through a link.
    {"Lua/LuaLayer/src/lwlibaux.c", 5},
    // The script engine's debug dump, never through a link.
    {"Lua/LuaLayer/LuaDump.cpp", 3},
};

// A line of code (not a comment) that makes or writes a file.
bool WritesAFile(const std::string& line) {
  static const std::regex comment(R"(^\s*(//|/\*|\*))");
  static const std::regex writing(
      R"(\bO_CREAT\b|\bO_WRONLY\b|\bO_RDWR\b|\bofstream\b|\bmk(o?s)?temps?\(|\bmkdtemp\(|fdopen\([^)]*"[wa]|fopen\([^)]*"[^"]*[wa+])");
  return !std::regex_search(line, comment) && std::regex_search(line, writing);
}

void ScanFolder(const std::string& root, const std::string& relative, std::map<std::string, int>& found) {
  DIR* listing = ::opendir((root + "/" + relative).c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative + "/" + name;
    struct stat st;
    if (::lstat((root + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The script engine's own sources, as shipped: the io library the framework uses is its own.
      if (name != "lua-5.1.5") ScanFolder(root, path, found);
      continue;
    }
    static const std::regex source(R"(\.(c|cc|cpp|h)$)");
    if (!std::regex_search(name, source)) continue;
    std::ifstream in(root + "/" + path);
    int count = 0;
    for (std::string line; std::getline(in, line);)
      if (WritesAFile(line)) ++count;
    if (count != 0) found[path.substr(1)] = count;
  }
  ::closedir(listing);
}

TEST(RootWrites, EveryCallThatWritesAFileIsAPlaceOfTheRegistry) {
  std::map<std::string, int> found;
  // What is built into the library and the programs; the demo runs in a sandbox of its own
  // making, which nothing else sees.
  for (const char* folder : {"Velmora", "Purgona_API", "Purgona_CLI", "PeluxCore", "Platform", "Impl_Mac",
                             "diagnose", "tools", "Lua", "hw_identity", "examples"})
    ScanFolder(VELMORA_SOURCE_ROOT, std::string("/") + folder, found);
  EXPECT_EQ(kWritingCalls, found);
}

}  // namespace
