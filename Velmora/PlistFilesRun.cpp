// Property-list files read at most once a run: a user's by what the owner cannot move, root's by
// its path, answered from memory only while its times say it cannot have changed.
#include "PlistFilesRun.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "FileUtilsPlacer.h"
#include "StringUtils.h"
#include "SystemFiles.h"
#include "UntrustedTime.h"
#include "UserDomain.h"

const int CPlistFilesRun::kOverBudget = EDQUOT;

namespace {

// A file whatever its owner does to it: the device and inode of the descriptor opened. Its
// change time, size, mode and names are the owner's to move; a hard link gives the same file.
using Identity = std::pair<dev_t, ino_t>;

// What a file root does not take gave, kept for the run while a path read leads to it.
struct Kept {
  int error = 0;
  CFPropertyListRef list = nullptr;  // held by the run
  std::string failure;
  unsigned names = 0;  // the paths of `names` that lead to it
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// What a file root takes gave at its path, and what the file was when it was last read.
struct Taken {
  Identity identity;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  timespec readAt{};             // the clock before the status the read went by was taken
  unsigned long long round = 0;  // the lookup round root's rule last took it in
  CFPropertyListRef list = nullptr;  // held by the run
  std::string failure;
  std::string bytes;

  bool SameFile(const struct stat& st) const {
    return identity == Identity{st.st_dev, st.st_ino} && size == st.st_size && SameTime(mtime, st.st_mtim) &&
           SameTime(ctime, st.st_ctim);
  }
  // Whether any write since the read would have given the file other times.
  bool Settled() const {
    timespec bound = readAt;
    bound.tv_sec -= CPlistFilesRun::kTimeGrain;
    return Before(mtime, bound) && Before(ctime, bound);
  }
};

// Who can have put a file root does not take where it was read: named when one was passed over.
using BudgetKey = std::pair<int, unsigned long long>;  // fileutils::Placer's kind and id

struct Budget {
  bool over = false;   // a file it put there was passed over
  bool named = false;  // given by BudgetsToName
  std::string where;   // a volume's folder
};

struct RunMemory {
  // Held while a file is read and parsed too, so that threads asking for one file at once read
  // it once between them.
  std::mutex lock;
  bool running = false;
  std::map<Identity, Kept> files;
  std::map<std::string, Identity> names;  // the file of `files` each path read led to
  std::map<std::string, Taken> taken;
  // Whether each owner met is root or an administrator, by root's rule, asked once a run.
  std::map<uid_t, bool> trustedOwners;
  std::map<BudgetKey, Budget> budgets;
  // The one budget every file root does not take is charged to; once over, every further one is
  // passed over.
  CPlistFilesRun::Spent spent;
  bool over = false;
  // Entries CUntrustedWalk may still list in the run, and the walks that stopped at its bound
  // with whether each was named.
  size_t untrustedLeft = CUntrustedWalk::kBound;
  std::map<std::string, bool> stopped;
  // Folders found another's to write, or a user's volume, in the run: judged once each.
  fileutils::PlacerMemory placers;
};

RunMemory& Memory() {
  static RunMemory* memory = [] {
    // A child process that looks at a volume for the run (CUntrustedTime) reads through its copy
    // of this memory: forked while another thread held the lock, it would wait for that lock
    // forever and its volume be named as one that did not answer.
    ::pthread_atfork([] { Memory().lock.lock(); }, [] { Memory().lock.unlock(); }, [] { Memory().lock.unlock(); });
    return new RunMemory;  // never destroyed: readers may run at exit
  }();
  return *memory;
}

std::atomic<unsigned long long> g_filesRead{0};
std::atomic<unsigned long long> g_bytesReads{0};
std::atomic<unsigned long long> g_rounds{0};
std::atomic<unsigned long long> g_untrustedListed{0};
thread_local unsigned long long t_round = 0;
thread_local unsigned t_roundDepth = 0;

void ForgetAll(RunMemory& memory) {
  for (auto& entry : memory.files) CFRelease(entry.second.list);
  for (auto& entry : memory.taken) CFRelease(entry.second.list);
  memory.files.clear();
  memory.names.clear();
  memory.taken.clear();
  memory.trustedOwners.clear();
  memory.budgets.clear();
  memory.spent = CPlistFilesRun::Spent();
  memory.over = false;
  memory.untrustedLeft = CUntrustedWalk::kBound;
  memory.stopped.clear();
  memory.placers.clear();
}

// The path `path` no longer leads to the file it led to: that file is dropped once no path does.
void Unname(RunMemory& memory, const std::string& path) {
  const auto named = memory.names.find(path);
  if (named == memory.names.end()) return;
  const auto kept = memory.files.find(named->second);
  memory.names.erase(named);
  if (kept == memory.files.end() || --kept->second.names > 0) return;
  CFRelease(kept->second.list);
  memory.files.erase(kept);
}

// `path` leads to the kept file `identity`.
void Name(RunMemory& memory, const std::string& path, const Identity& identity) {
  if (path.empty()) return;
  const auto named = memory.names.find(path);
  if (named != memory.names.end() && named->second == identity) return;
  Unname(memory, path);
  const auto kept = memory.files.find(identity);
  if (kept == memory.files.end()) return;
  memory.names.emplace(path, identity);
  ++kept->second.names;
}

void DropTaken(RunMemory& memory, const std::string& path) {
  const auto known = memory.taken.find(path);
  if (known == memory.taken.end()) return;
  CFRelease(known->second.list);
  memory.taken.erase(known);
}

// Why `error` kept `name` from being read; empty where nothing stands at the name.
std::string FailureOf(int error, int folder, const std::string& name, LinkPolicy links) {
  if (error == ENOENT || error == ENOTDIR) return std::string();
  return CFileUtils::ReadFailure(error, folder, name, links, CFileUtils::kMaxPropertyListSize);
}

bool TrustedOwner(RunMemory& memory, uid_t owner) {
  auto known = memory.trustedOwners.find(owner);
  if (known == memory.trustedOwners.end())
    known = memory.trustedOwners.emplace(owner, CFileUtils::IsTrustedOwner(owner)).first;
  return known->second;
}

// Whether root takes the open regular file `descriptor` of this status, found at `path`, as it
// takes what decides for it: its owner, its writers, every folder above it where the kernel now
// finds the file opened, and for a file of several names who can have made the name. Only
// root's rule makes a file one whose every read is compared; a caller that is not root moves
// nothing of another user's by reading.
bool RootTakes(RunMemory& memory, int descriptor, const struct stat& st, const std::string& path) {
  if (::geteuid() != 0) return true;
  if (!TrustedOwner(memory, st.st_uid)) return false;
  if (!CFileUtils::TrustRefusal(descriptor, st).empty()) return false;
  if (path.empty() || !CFileUtils::IsTrustedByRoot(path)) return false;
  // A second name of root's file in a sticky folder others may write (/Users/Shared) passes the
  // rule, but whoever may write there can have made it.
  return st.st_nlink == 1 || fileutils::PlacerOf(path, &memory.placers).kind == fileutils::Placer::kNobody;
}

// Who is named for a file root does not take: who can have put it at `path`, whatever owner it
// claims; with no path to walk, its owner, or everyone when that is root.
Budget& BudgetOf(RunMemory& memory, const std::string& path, const struct stat& st) {
  fileutils::Placer placer;
  if (!path.empty()) placer = fileutils::PlacerOf(path, &memory.placers);
  if (placer.kind == fileutils::Placer::kNobody) {
    placer.kind = TrustedOwner(memory, st.st_uid) ? fileutils::Placer::kAnyone : fileutils::Placer::kUser;
    placer.id = placer.kind == fileutils::Placer::kUser ? st.st_uid : 0;
  }
  Budget& budget = memory.budgets[BudgetKey(placer.kind, placer.id)];
  if (budget.where.empty()) budget.where = placer.where;
  return budget;
}

std::string BudgetWords() {
  return "the budget of a run (" + std::to_string(CPlistFilesRun::kBudgetFiles) + " files, " +
         std::to_string(CPlistFilesRun::kBudgetBytes >> 20) + " MiB, " +
         std::to_string(CPlistFilesRun::kBudgetObjects) +
         " values parsed) that every user, group and volume root does not trust shares";
}

std::string OverBudgetLine(const BudgetKey& key, const Budget& budget) {
  switch (key.first) {
    case fileutils::Placer::kUser:
      return CPlistFilesRun::OverBudgetText(static_cast<uid_t>(key.second));
    case fileutils::Placer::kVolume:
      return "Property lists on the volume " + CStringUtils::Escaped(budget.where) +
             " passed over: over " + BudgetWords();
    case fileutils::Placer::kGroup:
      return "Property lists in folders group " + std::to_string(key.second) +
             " can write passed over: over " + BudgetWords();
    default:
      return "Property lists in folders anyone can write passed over: over " + BudgetWords();
  }
}

void Answer(int error, CFPropertyListRef list, const std::string& failure, CPlistFilesRun::Read& result) {
  result.error = error;
  result.failure = failure;
  result.list = list == nullptr ? nullptr : CFRetain(list);
}

// Parses `bytes`, read without error, into `result`.
void Parse(const std::string& bytes, CPlistFilesRun::Read& result) {
  ++g_filesRead;
  result.list = velplatform::PropertyListFromBytes(bytes);
  if (result.list == nullptr) result.failure = CFileUtils::kNotAPropertyList;
}

int ReadBytes(int descriptor, const struct stat& st, std::string& bytes) {
  ++g_bytesReads;
  return CFileUtils::ReadOpenFile(descriptor, st, bytes, CFileUtils::kMaxPropertyListSize);
}

// An upper bound of the values parsing an XML property list's text can make, known before a
// parser builds them: one per element started. A binary list's values are bounded by the
// parser's own check of its object graph before it builds any, and counted after.
unsigned long long ElementsOf(const std::string& bytes) {
  if (bytes.compare(0, 6, "bplist") == 0) return 0;
  unsigned long long elements = 0;
  for (size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at + 1)) {
    const char next = at + 1 < bytes.size() ? bytes[at + 1] : '/';
    if (next != '/' && next != '?' && next != '!') ++elements;
  }
  return elements;
}

// The values of a parsed list, keys included; walked without recursion, for a list may nest as
// deep as the parser allows.
unsigned long long ValuesOf(CFPropertyListRef list) {
  unsigned long long values = 0;
  std::vector<CFTypeRef> left;
  if (list != nullptr) left.push_back(list);
  std::vector<const void*> keys, items;
  while (!left.empty()) {
    const CFTypeRef value = left.back();
    left.pop_back();
    ++values;
    if (CFGetTypeID(value) == CFArrayGetTypeID()) {
      const CFArrayRef array = static_cast<CFArrayRef>(value);
      for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) left.push_back(CFArrayGetValueAtIndex(array, i));
    } else if (CFGetTypeID(value) == CFDictionaryGetTypeID()) {
      const CFDictionaryRef dictionary = static_cast<CFDictionaryRef>(value);
      const size_t count = static_cast<size_t>(CFDictionaryGetCount(dictionary));
      keys.resize(count);
      items.resize(count);
      if (count > 0) CFDictionaryGetKeysAndValues(dictionary, keys.data(), items.data());
      values += count;  // the keys, each a string
      left.insert(left.end(), items.begin(), items.end());
    }
  }
  return values;
}

// A file root does not take, read once a run and charged to the run's one budget of such files,
// in the name of who can have put it there. Closes `descriptor`.
CPlistFilesRun::Read ReadNotTaken(RunMemory& memory, int descriptor, const struct stat& st, const std::string& path,
                                  int folder, const std::string& name, LinkPolicy links) {
  CPlistFilesRun::Read result;
  DropTaken(memory, path);
  const Identity identity{st.st_dev, st.st_ino};
  const auto known = memory.files.find(identity);
  if (known != memory.files.end()) {
    ::close(descriptor);
    Name(memory, path, identity);
    Answer(known->second.error, known->second.list, known->second.failure, result);
    return result;
  }
  Budget& budget = BudgetOf(memory, path, st);
  CPlistFilesRun::Spent& spent = memory.spent;
  if (spent.files >= CPlistFilesRun::kBudgetFiles ||
      spent.bytes + static_cast<unsigned long long>(st.st_size) > CPlistFilesRun::kBudgetBytes ||
      spent.objects >= CPlistFilesRun::kBudgetObjects)
    memory.over = true;
  if (memory.over) {
    ::close(descriptor);
    budget.over = true;
    result.error = CPlistFilesRun::kOverBudget;
    return result;
  }
  std::string bytes;
  result.error = ReadBytes(descriptor, st, bytes);
  unsigned long long objects = result.error != 0 ? 0 : ElementsOf(bytes);
  ++spent.files;
  spent.bytes += bytes.size();
  // Elements past what is left are not handed to the parser: it would make them all first.
  if (spent.objects + objects > CPlistFilesRun::kBudgetObjects) {
    spent.objects = CPlistFilesRun::kBudgetObjects;
    memory.over = true;
    budget.over = true;
    result.error = CPlistFilesRun::kOverBudget;
    return result;
  }
  if (result.error != 0)
    result.failure = FailureOf(result.error, folder, name, links);
  else
    Parse(bytes, result);
  spent.objects += std::max(objects, ValuesOf(result.list));
  Kept& kept = memory.files[identity];
  kept.error = result.error;
  kept.list = result.list == nullptr ? nullptr : CFRetain(result.list);
  kept.failure = result.failure;
  Name(memory, path, identity);
  return result;
}

// A file that cannot be read as a property list (`error`, `failure`: a pipe, a device, a socket,
// a link not followed, one over the cap) found at `path` with the status `st` of what stands
// there. Where root did not put it (its owner and the folders above root's rule takes), it
// costs the run's budget one file, as a read would, once a run by its device and inode: a user's
// thousands of pipes at bundles' Info.plist would otherwise each be named as passed over, and
// cost root their names in every lookup and in the log. Past the budget it is passed over as
// every further file is (kOverBudget).
CPlistFilesRun::Read ChargeRefused(RunMemory& memory, const struct stat& st, const std::string& path, int error,
                                   const std::string& failure) {
  CPlistFilesRun::Read result;
  result.error = error;
  result.failure = failure;
  if (!memory.running || ::geteuid() != 0 || failure.empty()) return result;
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  if (TrustedOwner(memory, st.st_uid) && !folder.empty() && CFileUtils::IsTrustedByRoot(folder)) return result;
  const Identity identity{st.st_dev, st.st_ino};
  const auto known = memory.files.find(identity);
  if (known != memory.files.end()) {
    Name(memory, path, identity);
    return result;
  }
  Budget& budget = BudgetOf(memory, path, st);
  if (memory.spent.files >= CPlistFilesRun::kBudgetFiles) memory.over = true;
  if (memory.over) {
    budget.over = true;
    result.error = CPlistFilesRun::kOverBudget;
    result.failure.clear();
    return result;
  }
  ++memory.spent.files;
  Kept& kept = memory.files[identity];
  kept.error = error;
  kept.failure = failure;
  Name(memory, path, identity);
  return result;
}

// The path of `name` in the open folder `folder` (AT_FDCWD: `name` is the path); empty when the
// folder's own path is not known.
std::string PathIn(int folder, const std::string& name) {
  if (folder == AT_FDCWD) return name;
  std::string path;
  if (!velplatform::PathOfDescriptor(folder, path)) return std::string();
  return path + (!path.empty() && path.back() == '/' ? "" : "/") + name;
}

// A file root takes, at `path`: answered from memory while its status says it cannot have
// changed, else read and compared with what was kept. Closes `descriptor`.
CPlistFilesRun::Read ReadTaken(RunMemory& memory, int descriptor, const struct stat& st, const timespec& statusAt,
                               const std::string& path, int folder, const std::string& name, LinkPolicy links) {
  CPlistFilesRun::Read result;
  Unname(memory, path);
  auto known = memory.taken.find(path);
  if (known != memory.taken.end() && known->second.SameFile(st) && known->second.Settled()) {
    ::close(descriptor);
    known->second.round = CLookupRound::Current();
    Answer(0, known->second.list, known->second.failure, result);
    return result;
  }
  std::string bytes;
  result.error = ReadBytes(descriptor, st, bytes);
  if (result.error != 0) {
    result.failure = FailureOf(result.error, folder, name, links);
    DropTaken(memory, path);
    return result;
  }
  if (known == memory.taken.end() || known->second.bytes != bytes) {
    Parse(bytes, result);
    DropTaken(memory, path);
    known = memory.taken.emplace(path, Taken()).first;
    known->second.list = result.list == nullptr ? nullptr : CFRetain(result.list);
    known->second.failure = result.failure;
    known->second.bytes = std::move(bytes);
  } else {
    Answer(0, known->second.list, known->second.failure, result);
  }
  Taken& taken = known->second;
  taken.identity = Identity{st.st_dev, st.st_ino};
  taken.size = st.st_size;
  taken.mtime = st.st_mtim;
  taken.ctime = st.st_ctim;
  taken.readAt = statusAt;
  taken.round = CLookupRound::Current();
  return result;
}

}  // namespace

CPlistFilesRun::Read CPlistFilesRun::ReadAt(int folder, const std::string& name, LinkPolicy links) {
  Read result;
  // Non-blocking, so that a pipe planted at the name cannot hold the call before fstat.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links != LinkPolicy::FollowLast) flags |= O_NOFOLLOW;
  // A name holding a NUL character would name another file once handed to the system.
  // Below an open folder (a walk's), never onto a file system mounted at the name: a user may
  // serve one that never answers.
  const int descriptor = name.find('\0') != std::string::npos ? -1
                         : folder == AT_FDCWD ? ::openat(folder, name.c_str(), flags)
                                              : CFileUtils::OpenAtOnItsFileSystem(folder, name, flags);
  if (descriptor < 0) {
    result.error = name.find('\0') == std::string::npos ? errno : EINVAL;
    result.failure = FailureOf(result.error, folder, name, links);
    // What stands at the name (a link, a socket) is charged as any file a user plants.
    // Looked at never onto a file system mounted at the name: a stat would ask its server, which
    // may never answer (the walk already named it left out).
    struct stat st;
    if (result.failure.empty() || name.find('\0') != std::string::npos ||
        CFileUtils::StatAtOnItsFileSystem(folder, name, st) != 0)
      return result;
    RunMemory& memory = Memory();
    std::lock_guard<std::mutex> hold(memory.lock);
    return ChargeRefused(memory, st, PathIn(folder, name), result.error, result.failure);
  }
  // The clock before the status: a write after it gives times later than it less one tick.
  timespec statusAt{};
  ::clock_gettime(CLOCK_REALTIME, &statusAt);
  // What is refused before a byte is read costs nothing to say again.
  struct stat st;
  const bool statted = ::fstat(descriptor, &st) == 0;
  const int refused = !statted ? errno
                      : !S_ISREG(st.st_mode)       ? EINVAL
                      : static_cast<unsigned long long>(st.st_size) > CFileUtils::kMaxPropertyListSize ? EFBIG
                                                                                                        : 0;
  if (refused != 0) {
    ::close(descriptor);
    result.error = refused;
    result.failure = FailureOf(refused, folder, name, links);
    if (!statted) return result;
    RunMemory& memory = Memory();
    std::lock_guard<std::mutex> hold(memory.lock);
    return ChargeRefused(memory, st, PathIn(folder, name), result.error, result.failure);
  }
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  if (!memory.running) {
    std::string bytes;
    result.error = ReadBytes(descriptor, st, bytes);
    ::close(descriptor);
    if (result.error != 0)
      result.failure = FailureOf(result.error, folder, name, links);
    else
      Parse(bytes, result);
    return result;
  }
  std::string path;
  if (!velplatform::PathOfDescriptor(descriptor, path)) path.clear();
  // Root's rule is asked once a round of a file it took at this path, the same file still.
  const auto known = path.empty() ? memory.taken.end() : memory.taken.find(path);
  const bool taken = (known != memory.taken.end() && known->second.round == CLookupRound::Current() &&
                      known->second.identity == Identity{st.st_dev, st.st_ino}) ||
                     RootTakes(memory, descriptor, st, path);
  if (!taken) return ReadNotTaken(memory, descriptor, st, path, folder, name, links);
  if (path.empty()) {  // no name left to know it by: read, and kept by none
    std::string bytes;
    result.error = ReadBytes(descriptor, st, bytes);
    ::close(descriptor);
    if (result.error != 0)
      result.failure = FailureOf(result.error, folder, name, links);
    else
      Parse(bytes, result);
    return result;
  }
  return ReadTaken(memory, descriptor, st, statusAt, path, folder, name, links);
}

void CPlistFilesRun::Forget(const std::string& path) {
  struct stat st;
  const bool found = ::lstat(path.c_str(), &st) == 0;  // the name itself, as it was read
  const Identity identity{found ? st.st_dev : 0, found ? st.st_ino : 0};
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  for (auto entry = memory.taken.begin(); entry != memory.taken.end();) {
    if (entry->first == path || (found && entry->second.identity == identity)) {
      CFRelease(entry->second.list);
      entry = memory.taken.erase(entry);
    } else {
      ++entry;
    }
  }
  Unname(memory, path);
  const auto kept = found ? memory.files.find(identity) : memory.files.end();
  if (kept == memory.files.end()) return;
  CFRelease(kept->second.list);
  memory.files.erase(kept);
  for (auto entry = memory.names.begin(); entry != memory.names.end();)
    entry = entry->second == identity ? memory.names.erase(entry) : std::next(entry);
}

void CPlistFilesRun::BeginRun() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  ForgetAll(memory);
  memory.running = true;
}

void CPlistFilesRun::EndRun() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  ForgetAll(memory);
  memory.running = false;
}

std::vector<std::string> CPlistFilesRun::BudgetsToName() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  std::vector<std::string> lines;
  for (auto& entry : memory.budgets) {
    if (!entry.second.over || entry.second.named) continue;
    entry.second.named = true;
    lines.push_back(OverBudgetLine(entry.first, entry.second));
  }
  return lines;
}

std::string CPlistFilesRun::OverBudgetText(uid_t user) {
  return "Property lists of uid " + std::to_string(user) + " passed over: over " + BudgetWords();
}

unsigned long long CPlistFilesRun::FilesRead() { return g_filesRead.load(); }

CPlistFilesRun::Spent CPlistFilesRun::BudgetSpent() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  return memory.spent;
}

namespace {

// The fields of Charges(): spent files, bytes, values, whether over, entries left to walks, then
// the budgets over (kind, id, volume) and the walks stopped, each a field of its own.
struct ChargesRead {
  CPlistFilesRun::Spent spent;
  bool over = false;
  unsigned long long untrustedLeft = 0;
  std::vector<std::pair<BudgetKey, std::string>> overBudgets;
  std::vector<std::string> stopped;
};

bool NumberOf(const std::string& text, unsigned long long& number) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  number = std::stoull(text);
  return true;
}

bool ReadCharges(const std::string& text, ChargesRead& read) {
  size_t at = 0;
  std::string field;
  unsigned long long numbers[5];
  for (unsigned long long& number : numbers)
    if (!CUntrustedTime::Take(text, at, field) || !NumberOf(field, number)) return false;
  read.spent.files = static_cast<unsigned>(std::min<unsigned long long>(numbers[0], ~0u));
  read.spent.bytes = numbers[1];
  read.spent.objects = numbers[2];
  read.over = numbers[3] != 0;
  read.untrustedLeft = numbers[4];
  unsigned long long budgets = 0;
  if (!CUntrustedTime::Take(text, at, field) || !NumberOf(field, budgets)) return false;
  for (unsigned long long i = 0; i < budgets; ++i) {
    unsigned long long kind = 0, id = 0;
    std::string where;
    if (!CUntrustedTime::Take(text, at, field) || !NumberOf(field, kind) || !CUntrustedTime::Take(text, at, field) ||
        !NumberOf(field, id) || !CUntrustedTime::Take(text, at, where))
      return false;
    read.overBudgets.push_back({BudgetKey(static_cast<int>(kind), id), where});
  }
  while (CUntrustedTime::Take(text, at, field)) read.stopped.push_back(field);
  return at == text.size();
}

}  // namespace

std::string CPlistFilesRun::Charges() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  std::string text;
  for (unsigned long long number : {static_cast<unsigned long long>(memory.spent.files), memory.spent.bytes,
                                    memory.spent.objects, static_cast<unsigned long long>(memory.over),
                                    static_cast<unsigned long long>(memory.untrustedLeft)})
    CUntrustedTime::Put(text, std::to_string(number));
  std::string budgets;
  unsigned long long over = 0;
  for (const auto& entry : memory.budgets) {
    if (!entry.second.over) continue;
    ++over;
    CUntrustedTime::Put(budgets, std::to_string(entry.first.first));
    CUntrustedTime::Put(budgets, std::to_string(entry.first.second));
    CUntrustedTime::Put(budgets, entry.second.where);
  }
  CUntrustedTime::Put(text, std::to_string(over));
  text += budgets;
  for (const auto& entry : memory.stopped) CUntrustedTime::Put(text, entry.first);
  return text;
}

void CPlistFilesRun::ChargeSince(const std::string& before, const std::string& after) {
  ChargesRead was, is;
  if (!ReadCharges(before, was) || !ReadCharges(after, is)) return;
  auto since = [](unsigned long long then, unsigned long long now) { return now > then ? now - then : 0; };
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  if (!memory.running) return;
  memory.spent.files += static_cast<unsigned>(since(was.spent.files, is.spent.files));
  memory.spent.bytes += since(was.spent.bytes, is.spent.bytes);
  memory.spent.objects += since(was.spent.objects, is.spent.objects);
  memory.over = memory.over || is.over;
  const unsigned long long taken = since(is.untrustedLeft, was.untrustedLeft);
  memory.untrustedLeft -= static_cast<size_t>(std::min<unsigned long long>(taken, memory.untrustedLeft));
  for (const auto& entry : is.overBudgets) {
    Budget& budget = memory.budgets[entry.first];
    budget.over = true;
    if (budget.where.empty()) budget.where = entry.second;
  }
  for (const std::string& stopped : is.stopped) memory.stopped.emplace(stopped, false);
}

CUntrustedWalk::CUntrustedWalk() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  m_inRun = memory.running;
}

size_t CUntrustedWalk::Left() const {
  if (!m_inRun) return m_own;
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  return memory.running ? memory.untrustedLeft : 0;
}

void CUntrustedWalk::Take(size_t entries) {
  g_untrustedListed += entries;
  if (!m_inRun) {
    m_own -= std::min(entries, m_own);
    return;
  }
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  memory.untrustedLeft -= std::min(entries, memory.untrustedLeft);
}

bool CUntrustedWalk::TakeOne() {
  if (Left() == 0) {
    m_cut = true;
    return false;
  }
  Take(1);
  return true;
}

void CUntrustedWalk::Stopped(const std::string& what) {
  if (!m_inRun) return;
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  if (memory.running) memory.stopped.emplace(what, false);
}

unsigned long long CUntrustedWalk::Listed() { return g_untrustedListed.load(); }

std::vector<std::string> CUntrustedWalk::ToName() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  std::vector<std::string> lines;
  for (auto& entry : memory.stopped) {
    if (entry.second) continue;
    entry.second = true;
    lines.push_back(entry.first + " walked to the bound of a walk (" + std::to_string(CUntrustedWalk::kBound) +
                    " entries in folders root does not trust, one bound for every walk of the run): the rest "
                    "passed over unread");
  }
  return lines;
}

unsigned long long CPlistFilesRun::BytesReads() { return g_bytesReads.load(); }

size_t CPlistFilesRun::FilesKept() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  return memory.files.size() + memory.taken.size();
}

CLookupRound::CLookupRound() {
  if (t_roundDepth++ == 0) t_round = ++g_rounds;
}

CLookupRound::~CLookupRound() {
  if (--t_roundDepth == 0) t_round = 0;
}

unsigned long long CLookupRound::Current() { return t_roundDepth > 0 ? t_round : ++g_rounds; }
