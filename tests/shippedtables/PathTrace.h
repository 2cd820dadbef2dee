// Runs a call in a child process under the system-call tracer and tells which paths it named:
// every open, stat, access and link read, resolved against the folder descriptor it was made
// from, and which files its opens reached in the end. Lets a test find the files a function
// reads without a list of them, and see whether an open went through a link to its target.
// Only the calling process and its threads are traced, not the programs it starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace shippedtables {

struct PathUse {
  enum Kind { kOpenRead, kOpenWrite, kOpenFolder, kLook };
  Kind kind;
  std::string path;     // as named, made absolute
  std::string reached;  // opens that gave a descriptor: what it leads to; empty otherwise
};

struct TraceOutcome {
  enum End { kFinished, kHung, kCrashed, kNotTraced };
  End end = kNotTraced;
  std::string report;           // what the call handed back through `call`
  std::vector<PathUse> uses;    // in the order they were made
  std::vector<std::string> readFrom;  // what each read(2) descriptor led to, once per target
};

// Whether this machine lets a process trace its child (false in a container that forbids it).
bool TracingWorks();

// Runs `call` in a child traced until it ends; a watchdog alarm ends it after `seconds` (kHung).
TraceOutcome RunTraced(unsigned seconds, const std::function<std::string()>& call);

}  // namespace shippedtables
