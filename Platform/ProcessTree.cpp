// The process tree for ending what a program left running: /proc on Linux, the kernel's process
// table on the Mac.
#include "ProcessTree.h"

#include <map>
#include <string>

#if defined(__APPLE__)
#include <sys/proc.h>
#include <sys/sysctl.h>
#else
#include <dirent.h>
#include <sys/prctl.h>

#include <cstdlib>
#endif

#include "ProcessStart.h"

namespace velplatform {

namespace {

bool ReadEntry(pid_t pid, ProcessEntry& entry) {
  ProcessStat stat;
  if (!ReadProcessStat(pid, stat)) return false;
  entry.pid = pid;
  entry.parent = stat.parent;
  entry.group = stat.group;
  entry.ended = stat.ended;
  entry.start = stat.start;
  return true;
}

#if defined(__APPLE__)

std::vector<ProcessEntry> AllProcesses() {
  std::vector<ProcessEntry> all;
  int query[3] = {CTL_KERN, KERN_PROC, KERN_PROC_ALL};
  // The table grows between the size query and the read: room for more, and a second try.
  for (int attempt = 0; attempt < 4; ++attempt) {
    size_t size = 0;
    if (::sysctl(query, 3, nullptr, &size, nullptr, 0) != 0) return all;
    std::vector<struct kinfo_proc> table(size / sizeof(struct kinfo_proc) + 64);
    size = table.size() * sizeof(struct kinfo_proc);
    if (::sysctl(query, 3, table.data(), &size, nullptr, 0) != 0) continue;
    table.resize(size / sizeof(struct kinfo_proc));
    for (const struct kinfo_proc& process : table) {
      ProcessEntry entry;
      // A process that ended between the listing and the read is no longer there.
      if (ReadEntry(process.kp_proc.p_pid, entry)) all.push_back(entry);
    }
    return all;
  }
  return all;
}

#else

std::vector<ProcessEntry> AllProcesses() {
  std::vector<ProcessEntry> all;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return all;
  while (const struct dirent* item = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    ProcessEntry entry;
    // A process that ended between the listing and the read is no longer there.
    if (ReadEntry(static_cast<pid_t>(pid), entry)) all.push_back(entry);
  }
  ::closedir(proc);
  return all;
}

#endif

}  // namespace

bool AdoptOrphanedDescendants() {
#if defined(__APPLE__)
  return false;
#else
  return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
#endif
}

std::vector<ProcessEntry> DescendantsOrGroup(pid_t ancestor, pid_t group) {
  const std::vector<ProcessEntry> all = AllProcesses();
  std::multimap<pid_t, size_t> children;  // parent -> index in `all`
  for (size_t i = 0; i < all.size(); ++i) children.emplace(all[i].parent, i);
  std::vector<bool> taken(all.size(), false);
  std::vector<ProcessEntry> found;
  // By parent from the ancestor, breadth first; each process once, so a list read while
  // processes come and go cannot loop.
  std::vector<pid_t> parents = {ancestor};
  for (size_t next = 0; ancestor > 0 && next < parents.size(); ++next) {
    const auto range = children.equal_range(parents[next]);
    for (auto it = range.first; it != range.second; ++it) {
      if (taken[it->second] || all[it->second].pid == ancestor) continue;
      taken[it->second] = true;
      found.push_back(all[it->second]);
      parents.push_back(all[it->second].pid);
    }
  }
  for (size_t i = 0; i < all.size(); ++i) {
    if (group > 0 && !taken[i] && all[i].group == group && all[i].pid != ancestor) {
      taken[i] = true;
      found.push_back(all[i]);
    }
  }
  return found;
}

bool ProcessRunning(pid_t pid) {
  ProcessEntry entry;
  return pid > 0 && ReadEntry(pid, entry) && !entry.ended;
}

}  // namespace velplatform
