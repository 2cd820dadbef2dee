// One run of a program by the benches that time programs: its processor time and peak memory,
// as wait4 gives them for the child alone.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace bench {

struct RunCost {
  double seconds = 0;    // processor time, user and system
  double peakBytes = 0;  // largest resident size
};

// Runs `program` with `args` in `folder`, its standard output thrown away (and its standard error
// too with `quiet`). False when it could not start, was ended by a signal or exited non-zero.
inline bool RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& folder, bool quiet, RunCost& cost) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || (quiet && ::dup2(null, 2) < 0) ||
        ::chdir(folder.c_str()) != 0)
      ::_exit(120);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return false;
  cost.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return true;
}

}  // namespace bench
