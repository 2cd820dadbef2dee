// The uninstall scripts' extraction folders: made with their maker's record, removed when their
// script has run, when a signal ends the run, or by a later run once their maker has ended.
#include "PurgonaScriptFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileUtils.h"
#include "ProcessStart.h"
#include "ProcessUtils.h"

namespace scriptfolder {

const char kTemporaryFolder[] = "/tmp";
const char kNamePrefix[] = "purgona.";
const char kMakerRecord[] = ".maker";

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What the handler acts on: plain values and fixed buffers, as a handler may touch nothing
// else. The thread that runs the scripts changes them with the signals held; the folder's
// descriptor, set last, says that the rest stands.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "a signal handler reads these");
std::atomic<bool> g_handled[kSignalCount];
std::atomic<int> g_ending{0};
std::atomic<pid_t> g_script{0};
std::atomic<int> g_folder{-1};  // the extraction folder standing, -1 for none
// Set while a thread makes or removes a folder with the signals held: a signal taken by another
// thread then waits for it, so that the folder is in g_folder, or gone, when the handler looks.
std::atomic<int> g_changing{0};
std::atomic<int> g_parent{-1};  // the temporary folder it lies in
char g_folderName[NAME_MAX + 1];
const int kMaxEntries = 8;
char g_entries[kMaxEntries][NAME_MAX + 1];
int g_entryCount = 0;
char g_record[64];
size_t g_recordLength = 0;

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kEndingSignals) sigaddset(&set, number);
  return set;
}

// Writes the record `text` as the maker's record of the open folder; 0 or an errno value.
int WriteRecord(int folder, const char* text, size_t length) {
  const int record = ::openat(folder, kMakerRecord, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (record < 0) return errno;
  unsigned long long written = 0;
  int error = CFileUtils::WriteToLog(record, text, length, written);
  if (::close(record) != 0 && error == 0) error = errno;
  return error;
}

// Ends the run: the script's group sent the same signal and waited for (an uninstall script
// left running would go on removing with its folder gone), the folder's known entries and the
// folder removed, then the default action of the signal, which ends the program by it.
void OnEndingSignal(int number) {
  if (g_ending.exchange(1) != 0) {
    for (;;) ::pause();  // another thread is ending the run
  }
  const pid_t script = g_script.load();
  if (script > 0) {
    ::kill(-script, number);
    int status = 0;
    while (::waitpid(script, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // poll: a wait a handler may make. The steps waited for are a few system calls on /tmp.
  while (g_changing.load() != 0) ::poll(nullptr, 0, 1);
  const int folder = g_folder.load();
  if (folder >= 0) {
    for (int i = 0; i < g_entryCount; ++i) ::unlinkat(folder, g_entries[i], 0);
    ::unlinkat(folder, kMakerRecord, 0);
    // Something else lies in it (a file the script made): the record goes back, so that the
    // next run removes it all.
    if (::unlinkat(g_parent.load(), g_folderName, AT_REMOVEDIR) != 0)
      WriteRecord(folder, g_record, g_recordLength);
  }
  ::signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
}

// Copies `text` into a fixed buffer of `size` bytes; false when it does not fit.
bool CopyInto(char* buffer, size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// Whether `name` is one the folders are made with: the prefix and six letters or digits.
bool IsFolderName(const std::string& name) {
  const size_t prefix = std::strlen(kNamePrefix);
  if (name.size() != prefix + 6 || name.compare(0, prefix, kNamePrefix) != 0) return false;
  for (size_t i = prefix; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Whether the maker a record names still runs. A record made where the start could not be read
// (start 0) names a running maker while any process has the id.
bool MakerRuns(pid_t pid, unsigned long long start) {
  unsigned long long now = 0;
  if (velplatform::ProcessStartTime(pid, now)) return start == 0 || now == start;
  return start == 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The maker named by the record of the open folder; false when there is no record that is the
// caller's regular file holding "<pid> <start>\n".
bool ReadMaker(int folder, pid_t& pid, unsigned long long& start) {
  std::string text;
  struct stat record;
  if (CFileUtils::ReadRegularFileAt(folder, kMakerRecord, text, &record, sizeof g_record) != 0 ||
      record.st_uid != ::geteuid())
    return false;
  char* end = nullptr;
  errno = 0;
  const long id = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ' ' || id <= 0 || errno != 0) return false;
  const char* rest = end + 1;
  errno = 0;
  start = std::strtoull(rest, &end, 10);
  if (end == rest || *end != '\n' || errno != 0) return false;
  pid = static_cast<pid_t>(id);
  return static_cast<long>(pid) == id;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  const sigset_t set = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &set, &m_before);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }

void SignalsHeld::InChild() const {
  bool handled = false;
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (!g_handled[i].load()) continue;
    ::signal(kEndingSignals[i], SIG_DFL);
    handled = true;
  }
  // Where the program ends its runs on the signals, the script gets a group of its own, which
  // the handler reaches whole; a host's script stays in the host's group, as its terminal's
  // signals reach it there.
  if (handled) ::setpgid(0, 0);
  ::sigprocmask(SIG_SETMASK, &m_before, nullptr);
}

void EndRunsOnSignals() {
  struct sigaction ending;
  std::memset(&ending, 0, sizeof ending);
  ending.sa_handler = OnEndingSignal;
  ending.sa_mask = EndingSignals();  // one ending at a time in a thread
  for (size_t i = 0; i < kSignalCount; ++i) {
    // A signal the program was started ignoring (nohup, a background job) stays ignored.
    if (CProcessUtils::CatchUnlessIgnored(kEndingSignals[i], ending)) g_handled[i].store(true);
  }
}

void ScriptStarted(pid_t process) {
  bool handled = false;
  for (const std::atomic<bool>& signal : g_handled) handled |= signal.load();
  if (!handled) return;
  ::setpgid(process, process);  // the child's own call may come later
  g_script.store(process);
}

void ScriptEnded() { g_script.store(0); }

namespace {

// Marks a folder being made or removed for a handler running on another thread (g_changing).
class Changing {
 public:
  Changing() { g_changing.store(1); }
  ~Changing() { g_changing.store(0); }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;
};

}  // namespace

bool ExtractionFolder::Make(const std::vector<std::string>& entries, std::string& why) {
  // From the folder's making until the handler knows it, no signal is taken: one that came
  // between would end the run with the folder made and unknown to the handler, and a later
  // run leaves a folder without its maker's record alone. One that comes meanwhile is taken
  // once the handler knows what to remove.
  const SignalsHeld held;
  const Changing changing;
  // A fresh private folder: fixed names in the temporary folder could be planted or swapped by
  // another user.
  std::string pattern = std::string(kTemporaryFolder) + "/" + kNamePrefix + "XXXXXX";
  if (::mkdtemp(&pattern[0]) == nullptr) {
    why = std::string("no private folder in ") + kTemporaryFolder + ": " + std::strerror(errno);
    return false;
  }
  m_path = pattern;
  m_name = pattern.substr(pattern.rfind('/') + 1);
  m_entries = entries;
  const int parent = ::open(kTemporaryFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  m_descriptor = parent < 0 ? -1 : ::openat(parent, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (m_descriptor < 0) {
    why = m_path + " cannot be opened: " + std::strerror(errno);
    // Removed through the folder it was made in, and only while it is still an empty folder.
    if (parent >= 0) {
      ::unlinkat(parent, m_name.c_str(), AT_REMOVEDIR);
      ::close(parent);
    }
    return false;
  }
  m_parent = parent;
  // The maker's record, for a later run to tell whether the folder is left over.
  unsigned long long start = 0;
  if (!velplatform::ProcessStartTime(::getpid(), start)) start = 0;
  const std::string record = std::to_string(::getpid()) + " " + std::to_string(start) + "\n";
  const int error = WriteRecord(m_descriptor, record.c_str(), record.size());
  if (error != 0) {
    why = m_path + ": the record of its maker cannot be written: " + std::strerror(error);
    ::unlinkat(m_descriptor, kMakerRecord, 0);
    ::close(m_descriptor);
    m_descriptor = -1;
    ::unlinkat(parent, m_name.c_str(), AT_REMOVEDIR);
    ::close(parent);
    m_parent = -1;
    return false;
  }
  // What a signal's handler removes; a name it cannot hold is left to the next run.
  CopyInto(g_folderName, sizeof g_folderName, m_name);
  CopyInto(g_record, sizeof g_record, record);
  g_recordLength = record.size();
  g_entryCount = 0;
  for (const std::string& entry : entries)
    if (g_entryCount < kMaxEntries && CopyInto(g_entries[g_entryCount], sizeof g_entries[0], entry)) ++g_entryCount;
  g_parent.store(parent);
  g_folder.store(m_descriptor);
  return true;
}

ExtractionFolder::~ExtractionFolder() {
  if (m_descriptor < 0) return;
  // No signal comes half-way: the folder is gone, or the handler removes it.
  const SignalsHeld held;
  const Changing changing;
  const int parent = m_parent;
  struct stat folder;
  // Everything in it, a file the script made there too, by the deletion walk; failing that, the
  // entries extracted and the folder when empty.
  if (::fstat(m_descriptor, &folder) != 0 || CFileUtils::DeleteFolderAt(parent, m_name, folder) != 0) {
    for (const std::string& name : m_entries) ::unlinkat(m_descriptor, name.c_str(), 0);
    ::unlinkat(m_descriptor, kMakerRecord, 0);
    ::unlinkat(parent, m_name.c_str(), AT_REMOVEDIR);
  }
  g_folder.store(-1);
  g_parent.store(-1);
  ::close(m_descriptor);
  ::close(parent);
}

std::vector<std::string> RemoveLeftFolders() {
  std::vector<std::string> removed;
  const int temporary = CFileUtils::OpenFolderOfTrustedLinks(kTemporaryFolder, false);
  if (temporary < 0) return removed;
  std::vector<std::string> names;
  const int listing = ::fcntl(temporary, F_DUPFD_CLOEXEC, 0);
  DIR* folder = listing < 0 ? nullptr : ::fdopendir(listing);
  if (folder == nullptr && listing >= 0) ::close(listing);
  while (folder != nullptr) {
    const struct dirent* entry = ::readdir(folder);
    if (entry == nullptr) break;
    if (IsFolderName(entry->d_name)) names.push_back(entry->d_name);
  }
  if (folder != nullptr) ::closedir(folder);

  for (const std::string& name : names) {
    // Only a folder of the caller's own, private, as this program makes them: never a link,
    // never what another user made (a look-alike may be planted to have root remove it).
    struct stat info;
    if (::fstatat(temporary, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700)
      continue;
    const int left = ::openat(temporary, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (left < 0) continue;
    struct stat opened;
    pid_t maker = 0;
    unsigned long long start = 0;
    const bool ours = ::fstat(left, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino &&
                      ReadMaker(left, maker, start);
    ::close(left);
    if (!ours || MakerRuns(maker, start)) continue;
    if (CFileUtils::DeleteFolderAt(temporary, name, info) == 0)
      removed.push_back(std::string(kTemporaryFolder) + "/" + name);
  }
  ::close(temporary);
  return removed;
}

}  // namespace scriptfolder
