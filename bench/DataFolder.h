// Data-file folders for the benchmarks: encrypted archives (tables.dat, scpt.dat) made by the
// build's archive tool from texts generated in the run, in scratch folders removed at exit.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// One archive of a data-file folder: its file name and its entries (name, text).
struct ArchiveSpec {
  std::string file;
  std::vector<std::pair<std::string, std::string>> entries;
};

// The build's archive tool: <build>/tools/mkarchive, seen from <build>/bench/<program>.
inline std::string ArchiveTool() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "";
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/'));
  return path + "/../tools/mkarchive";
}

// Runs a program by its absolute path with an argument vector; true when it exits with 0.
inline bool RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files and folders made by MakeDataFolder, removed at exit (files first).
inline std::vector<std::string>& ScratchPaths() {
  static std::vector<std::string> paths;
  return paths;
}

inline void RemoveScratch() {
  std::vector<std::string>& paths = ScratchPaths();
  for (auto it = paths.rbegin(); it != paths.rend(); ++it)
    if (unlink(it->c_str()) != 0) rmdir(it->c_str());
  paths.clear();
}

// A scratch folder (with its trailing "/") holding the archives, or "" on failure.
inline std::string MakeDataFolder(const std::vector<ArchiveSpec>& archives) {
  char pattern[] = "/tmp/velmora-bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return "";
  if (ScratchPaths().empty()) std::atexit(RemoveScratch);
  const std::string dir = std::string(pattern) + "/";
  ScratchPaths().push_back(dir);
  for (const ArchiveSpec& archive : archives) {
    std::vector<std::string> argv = {ArchiveTool(), dir + archive.file};
    for (const auto& entry : archive.entries) {
      const std::string source = dir + archive.file + "." + entry.first;
      ScratchPaths().push_back(source);
      std::ofstream(source) << entry.second;
      argv.push_back(entry.first);
      argv.push_back(source);
    }
    ScratchPaths().push_back(dir + archive.file);
    if (!RunProgram(argv)) {
      std::fprintf(stderr, "cannot make %s with %s\n", archive.file.c_str(), argv[0].c_str());
      return "";
    }
  }
  return dir;
}

}  // namespace bench
