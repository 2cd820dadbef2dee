// When a running process started, to tell it from a later process given the same id: a record
// of a process id alone would take a stranger that reused the id for its maker, and a signal
// sent to a listed id alone would reach whatever process has that id by then.
#pragma once

#include <sys/types.h>

namespace velplatform {

// One process as the system's process table gives it at one look.
struct ProcessStat {
  pid_t parent = 0;
  pid_t group = 0;
  bool ended = false;  // a zombie: it has ended and waits for its parent to reap it
  // When it started, as ProcessStartTime gives it.
  unsigned long long start = 0;
};

// The process `pid` as the system lists it now; false when there is none. Linux reads
// /proc/<pid>/stat; the Mac the kernel's process entry (sysctl KERN_PROC_PID).
bool ReadProcessStat(pid_t pid, ProcessStat& stat);

// A number for when the process `pid` started, the same at every call for one process and
// different for a later process given the same id: on Linux field 22 of /proc/<pid>/stat (clock
// ticks after boot), on the Mac the start time of the kernel's process entry (sysctl
// KERN_PROC_PID, kp_proc.p_starttime) in microseconds. False when no such process runs (one that
// has ended but is not yet waited for counts as ended).
bool ProcessStartTime(pid_t pid, unsigned long long& start);

// A hold on one process, taken while its id was known to name the process listed, through which
// a signal reaches that process and never a later one given its id. On Linux a process
// descriptor (pidfd) where the kernel has them; elsewhere, or when none can be opened, the start
// time is read again before each signal and compared. Moves, does not copy.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  // Takes hold of `pid` when it still names the process that started at `start` (as listed) and
  // that process has not ended; false, holding nothing, otherwise.
  bool Take(pid_t pid, unsigned long long start);
  // Takes hold of the process that has the id now; false when none runs.
  bool Take(pid_t pid);

  pid_t Pid() const { return m_pid; }
  // Sends the signal to the process held: 0; ESRCH once it has ended (its id, perhaps another
  // process's by now, gets nothing) or when nothing is held; else the system's reason (EPERM).
  int Signal(int number) const;
  // Whether the process held runs still: not ended, not a zombie.
  bool Running() const;

 private:
  void Release();

  pid_t m_pid = 0;
  unsigned long long m_start = 0;
  int m_descriptor = -1;  // the process descriptor, -1 where the start time is compared
};

}  // namespace velplatform
