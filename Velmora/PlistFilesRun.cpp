// Property-list files read at most once a run: a user's by what the owner cannot move, root's
// compared with what was kept.
#include "PlistFilesRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "SystemFiles.h"
#include "UserDomain.h"

const int CPlistFilesRun::kOverBudget = EDQUOT;

namespace {

// A file whatever its owner does to it: the device and inode of the descriptor opened. Its
// change time, size, mode and names are the owner's to move; a hard link gives the same file.
using Identity = std::pair<dev_t, ino_t>;

struct Kept {
  int error = 0;
  CFPropertyListRef list = nullptr;  // held by the run
  std::string failure;
  // Read by root's rule for a file it takes: `bytes` are compared with what the next read gives.
  bool taken = false;
  std::string bytes;
};

// What one owner's files root does not take cost the run.
struct Budget {
  unsigned files = 0;
  unsigned long long bytes = 0;
  bool over = false;   // once over, every further file of the owner is passed over
  bool named = false;  // given by OwnersToName
};

struct RunMemory {
  // Held while a file is read and parsed too, so that threads asking for one file at once read
  // it once between them.
  std::mutex lock;
  bool running = false;
  std::map<Identity, Kept> files;
  // Whether each owner met is root or an administrator, by root's rule, asked once a run.
  std::map<uid_t, bool> trustedOwners;
  std::map<uid_t, Budget> budgets;
};

RunMemory& Memory() {
  static RunMemory* memory = new RunMemory;  // never destroyed: readers may run at exit
  return *memory;
}

std::atomic<unsigned long long> g_filesRead{0};

void ForgetAll(RunMemory& memory) {
  for (auto& entry : memory.files) CFRelease(entry.second.list);
  memory.files.clear();
  memory.trustedOwners.clear();
  memory.budgets.clear();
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

// Whether root takes the open regular file `descriptor` of this status as it takes what decides
// for it: its owner, its writers and every folder above it where the kernel now finds the file
// opened. Only root's rule makes a file one whose every read is compared; a caller that is not
// root moves nothing of another user's by reading.
bool RootTakes(RunMemory& memory, int descriptor, const struct stat& st) {
  if (::geteuid() != 0) return true;
  if (!TrustedOwner(memory, st.st_uid)) return false;
  if (!CFileUtils::TrustRefusal(descriptor, st).empty()) return false;
  std::string path;
  return velplatform::PathOfDescriptor(descriptor, path) && CFileUtils::IsTrustedByRoot(path);
}

void Answer(const Kept& kept, CPlistFilesRun::Read& result) {
  result.error = kept.error;
  result.failure = kept.failure;
  result.list = kept.list == nullptr ? nullptr : CFRetain(kept.list);
}

// Parses `bytes`, read without error, into `result`.
void Parse(const std::string& bytes, CPlistFilesRun::Read& result) {
  ++g_filesRead;
  result.list = velplatform::PropertyListFromBytes(bytes);
  if (result.list == nullptr) result.failure = CFileUtils::kNotAPropertyList;
}

}  // namespace

CPlistFilesRun::Read CPlistFilesRun::ReadAt(int folder, const std::string& name, LinkPolicy links) {
  Read result;
  // Non-blocking, so that a pipe planted at the name cannot hold the call before fstat.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links != LinkPolicy::FollowLast) flags |= O_NOFOLLOW;
  // A name holding a NUL character would name another file once handed to the system.
  const int descriptor = name.find('\0') == std::string::npos ? ::openat(folder, name.c_str(), flags) : -1;
  if (descriptor < 0) {
    result.error = name.find('\0') == std::string::npos ? errno : EINVAL;
    result.failure = FailureOf(result.error, folder, name, links);
    return result;
  }
  // What is refused before a byte is read costs nothing to say again.
  struct stat st;
  const int refused = ::fstat(descriptor, &st) != 0 ? errno
                      : !S_ISREG(st.st_mode)       ? EINVAL
                      : static_cast<unsigned long long>(st.st_size) > CFileUtils::kMaxPropertyListSize ? EFBIG
                                                                                                        : 0;
  if (refused != 0) {
    ::close(descriptor);
    result.error = refused;
    result.failure = FailureOf(refused, folder, name, links);
    return result;
  }
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  std::string bytes;
  if (!memory.running) {
    result.error = CFileUtils::ReadOpenFile(descriptor, st, bytes, CFileUtils::kMaxPropertyListSize);
    if (result.error != 0)
      result.failure = FailureOf(result.error, folder, name, links);
    else
      Parse(bytes, result);
    return result;
  }
  const Identity identity{st.st_dev, st.st_ino};
  auto known = memory.files.find(identity);
  const bool taken = RootTakes(memory, descriptor, st);
  if (!taken && known != memory.files.end()) {
    ::close(descriptor);
    Answer(known->second, result);
    return result;
  }
  // A file root does not take, met for the first time, is charged to its owner, unless that is
  // root or an administrator (a file of theirs under another user's folder is of their making).
  Budget* budget = !taken && !TrustedOwner(memory, st.st_uid) ? &memory.budgets[st.st_uid] : nullptr;
  if (budget != nullptr && !budget->over &&
      (budget->files >= kBudgetFiles || budget->bytes + static_cast<unsigned long long>(st.st_size) > kBudgetBytes))
    budget->over = true;
  if (budget != nullptr && budget->over) {
    ::close(descriptor);
    result.error = kOverBudget;
    return result;
  }
  result.error = CFileUtils::ReadOpenFile(descriptor, st, bytes, CFileUtils::kMaxPropertyListSize);
  if (result.error != 0) {
    result.failure = FailureOf(result.error, folder, name, links);
  } else if (known != memory.files.end() && known->second.taken && known->second.error == 0 &&
             known->second.bytes == bytes) {
    Answer(known->second, result);
    return result;
  } else {
    Parse(bytes, result);
  }
  if (budget != nullptr) {
    ++budget->files;
    budget->bytes += bytes.size();
  }
  Kept& kept = memory.files[identity];
  CFRelease(kept.list);
  kept.error = result.error;
  kept.list = result.list == nullptr ? nullptr : CFRetain(result.list);
  kept.failure = result.failure;
  kept.taken = taken && result.error == 0;
  kept.bytes = kept.taken ? std::move(bytes) : std::string();
  return result;
}

void CPlistFilesRun::Forget(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  const auto known = memory.files.find(Identity{st.st_dev, st.st_ino});
  if (known == memory.files.end()) return;
  CFRelease(known->second.list);
  memory.files.erase(known);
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

std::vector<uid_t> CPlistFilesRun::OwnersToName() {
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  std::vector<uid_t> owners;
  for (auto& entry : memory.budgets) {
    if (!entry.second.over || entry.second.named) continue;
    entry.second.named = true;
    owners.push_back(entry.first);
  }
  return owners;
}

std::string CPlistFilesRun::OverBudgetText(uid_t owner) {
  return "Property lists of uid " + std::to_string(owner) + " passed over: the owner is over the budget of a run (" +
         std::to_string(kBudgetFiles) + " files, " + std::to_string(kBudgetBytes >> 20) +
         " MiB parsed) for a user who is neither root nor an administrator";
}

unsigned long long CPlistFilesRun::FilesRead() { return g_filesRead.load(); }
