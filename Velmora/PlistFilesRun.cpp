// Property-list files read at most once a run, known by what their descriptor names.
#include "PlistFilesRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>

#include "UserDomain.h"

namespace {

// What names one file's content: a hard link gives the same key, and a write gives another
// change time (a file replaced by another gives another inode).
using Key = std::tuple<dev_t, ino_t, off_t, time_t, long>;

struct Kept {
  int error = 0;
  CFPropertyListRef list = nullptr;  // held by the run
  std::string failure;
};

struct RunMemory {
  // Held while a file is read and parsed too, so that threads asking for one file at once read
  // it once between them.
  std::mutex lock;
  bool running = false;
  std::map<Key, Kept> files;
};

RunMemory& Memory() {
  static RunMemory* memory = new RunMemory;  // never destroyed: readers may run at exit
  return *memory;
}

std::atomic<unsigned long long> g_filesRead{0};

void ForgetAll(RunMemory& memory) {
  for (auto& entry : memory.files) CFRelease(entry.second.list);
  memory.files.clear();
}

// Why `error` kept `name` from being read; empty where nothing stands at the name.
std::string FailureOf(int error, int folder, const std::string& name, LinkPolicy links) {
  if (error == ENOENT || error == ENOTDIR) return std::string();
  return CFileUtils::ReadFailure(error, folder, name, links, CFileUtils::kMaxPropertyListSize);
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
  const Key key{st.st_dev, st.st_ino, st.st_size, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  if (memory.running) {
    const auto known = memory.files.find(key);
    if (known != memory.files.end()) {
      ::close(descriptor);
      result.error = known->second.error;
      result.failure = known->second.failure;
      result.list = known->second.list == nullptr ? nullptr : CFRetain(known->second.list);
      return result;
    }
  }
  std::string bytes;
  ++g_filesRead;
  result.error = CFileUtils::ReadOpenFile(descriptor, st, bytes, CFileUtils::kMaxPropertyListSize);
  if (result.error != 0) {
    result.failure = FailureOf(result.error, folder, name, links);
  } else {
    result.list = velplatform::PropertyListFromBytes(bytes);
    if (result.list == nullptr) result.failure = CFileUtils::kNotAPropertyList;
  }
  if (memory.running)
    memory.files[key] = {result.error, result.list == nullptr ? nullptr : CFRetain(result.list), result.failure};
  return result;
}

void CPlistFilesRun::Forget(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  RunMemory& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  for (auto entry = memory.files.begin(); entry != memory.files.end();) {
    if (std::get<0>(entry->first) == st.st_dev && std::get<1>(entry->first) == st.st_ino) {
      CFRelease(entry->second.list);
      entry = memory.files.erase(entry);
    } else {
      ++entry;
    }
  }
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

unsigned long long CPlistFilesRun::FilesRead() { return g_filesRead.load(); }
