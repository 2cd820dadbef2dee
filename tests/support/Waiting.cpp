// Waiting for an event rather than for a time: the deadline loop and the process states read from
// /proc.
#include "Waiting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    ::usleep(1000);
  }
  return true;
}

char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  // "pid (name) S ...": the state follows the last ")", since the name may hold one.
  const std::string::size_type close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool ProcessAlive(pid_t pid) {
  const char state = ProcessState(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

namespace {

// The value of a "Name:\t..." line of /proc/<pid>/status; empty without it.
std::string StatusValue(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size() + 1, name + ":") == 0) return line.substr(name.size() + 2);
  return std::string();
}

}  // namespace

bool ProcessSettled(pid_t pid) {
  if (!ProcessAlive(pid)) return true;
  const std::string state = StatusValue(pid, "State");
  const auto clear = [](const std::string& mask) {
    return !mask.empty() && mask.find_first_not_of('0') == std::string::npos;
  };
  // Read after the state: a process that ends in between has no status left, and counts as not
  // settled until the next check finds it ended.
  return !state.empty() && state[0] == 'S' && clear(StatusValue(pid, "SigPnd")) &&
         clear(StatusValue(pid, "ShdPnd"));
}

bool EndedOnceSettled(pid_t pid) {
  EXPECT_TRUE(WaitUntil([pid] { return ProcessSettled(pid); })) << "process " << pid
                                                                 << " never settled";
  return !ProcessAlive(pid);
}

}  // namespace testsupport
