// The process tree for ending what a program left running: the processes below a process, by
// parent, and the reaping of orphans that would otherwise leave that tree.
#pragma once

#include <sys/types.h>

#include <vector>

namespace velplatform {

// One process as the system lists it.
struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  bool ended = false;  // a zombie: it has ended and waits for its parent to reap it
  // When it started (ProcessStartTime), read at the same look: what a later signal must find
  // the id still naming (ProcessHandle).
  unsigned long long start = 0;
};

// Makes the calling process the reaper of its orphaned descendants: a process whose parent ends
// is given to the caller, not to the system's first process, so that it stays in the caller's
// tree and the caller reaps it. On Linux the child subreaper; the Mac has no such thing, so there
// an orphan leaves the tree (and is found only by its group). False when it is not so.
bool AdoptOrphanedDescendants();

// Every process that descends from `ancestor` by parent (itself not included), and every process
// of the process group `group` (none when `group` is 0 or less), zombies marked. Linux reads
// /proc; the Mac walks the kernel's process table (sysctl). Empty when the list cannot be had.
std::vector<ProcessEntry> DescendantsOrGroup(pid_t ancestor, pid_t group);

// Whether the process exists and has not ended (a zombie has ended).
bool ProcessRunning(pid_t pid);

}  // namespace velplatform
