// When a running process started, to tell it from a later process given the same id: a record
// of a process id alone would take a stranger that reused the id for its maker.
#pragma once

#include <sys/types.h>

namespace velplatform {

// A number for when the process `pid` started, the same at every call for one process and
// different for a later process given the same id: on Linux field 22 of /proc/<pid>/stat (clock
// ticks after boot), on the Mac the start time of the kernel's process entry (sysctl
// KERN_PROC_PID, kp_proc.p_starttime) in microseconds. False when no such process runs (one that
// has ended but is not yet waited for counts as ended).
bool ProcessStartTime(pid_t pid, unsigned long long& start);

}  // namespace velplatform
