// peluxdiagnose's mask on texts nobody here wrote: each class of the real texts and the real logs
// kept beside the project's clone (shared/corpus/real-texts, shared/corpus/real-logs, read from
// there), repeated to at least BENCH_CLASS_BYTES bytes (2,000,000 by default) and recorded as a
// Q6_ log by this build's program and by the programs of the build folders
// BENCH_REFERENCE_BUILDS names (colon-separated; each holding peluxdiagnose and the library), in
// turn, in the same run, so that an earlier commit's mask is timed on the same machine at the
// same load. What counts is the processor time of the run (the program's own, as a child, user
// and system) less that of a run with no log, the best of BENCH_REPETITIONS (3 by default); each
// class prints this build's time against each reference's, and each corpus and both its total.
// The goal: at most 1.00 against the reference, on every corpus whole.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "CorpusFolder.h"

namespace {

namespace fs = std::filesystem;

// The processor time of a run of `program` in `folder` with `args`, its output thrown away, in
// seconds; -1 when it failed.
double SecondsOfRun(const std::string& program, const std::string& folder,
                    const std::vector<std::string>& args) {
  bench::RunCost cost;
  return bench::RunChild(program, args, folder, true, cost) ? cost.seconds : -1;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

size_t Setting(const char* variable, size_t fallback) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return fallback;
  const long long value = std::atoll(text);
  return value > 0 ? static_cast<size_t>(value) : fallback;
}

struct Program {
  std::string path;
  double empty = 1e9;  // the best run with no log
};

// Best processor time of each program over `repetitions`, running them in turn.
std::vector<double> BestSeconds(std::vector<Program>& programs, const std::string& folder,
                                const std::vector<std::string>& args, size_t repetitions) {
  std::vector<double> best(programs.size(), 1e9);
  for (size_t r = 0; r < repetitions; ++r) {
    for (size_t p = 0; p < programs.size(); ++p) {
      const double seconds = SecondsOfRun(programs[p].path, folder, args);
      if (seconds < 0) return {};
      best[p] = std::min(best[p], seconds);
    }
  }
  return best;
}

}  // namespace

int main() {
  // The build folder: this program lies in <build>/bench.
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  std::string build(self, static_cast<size_t>(length));
  build = build.substr(0, build.rfind('/'));
  build = build.substr(0, build.rfind('/'));
  std::vector<Program> programs = {{build + "/peluxdiagnose"}};
  if (const char* references = std::getenv("BENCH_REFERENCE_BUILDS")) {
    std::istringstream list(references);
    for (std::string folder; std::getline(list, folder, ':');)
      if (!folder.empty()) programs.push_back({folder + "/peluxdiagnose"});
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // The programs' stamps read alike wherever the bench runs.
  ::setenv("TZ", "UTC", 1);
  const fs::path corpus = bench::CorpusFolder();
  if (corpus.empty()) {
    std::printf("no shared/corpus beside the source tree: nothing measured\n");
    return 0;
  }
  const size_t classBytes = Setting("BENCH_CLASS_BYTES", 2000000);
  const size_t repetitions = Setting("BENCH_REPETITIONS", 3);

  char folderName[] = "/tmp/bench-diagnosereal-XXXXXX";
  if (::mkdtemp(folderName) == nullptr) return 1;
  const std::string folder = folderName;
  const std::string quiet = folder + "/quiet.sh";
  const std::string log = folder + "/Q6_class.log";
  if (!WriteAll(quiet, "#!/bin/sh\nexit 0\n") || ::chmod(quiet.c_str(), 0755) != 0) return 1;
  const std::vector<std::string> args = {"--testing-harness=" + quiet,
                                         "--output-file=" + folder + "/out.log"};
  int failed = 0;
  {
    const std::vector<double> empty = BestSeconds(programs, folder, args, repetitions);
    if (empty.empty()) failed = 1;
    for (size_t p = 0; p < empty.size(); ++p) programs[p].empty = empty[p];
  }
  std::printf("processor time of a Q6_ log recorded, less a run with no log (%.3f s), best of %zu;"
              " each class repeated to %zu bytes\n",
              failed ? 0.0 : programs[0].empty, repetitions, classBytes);
  std::printf("%-32s %10s %9s", "class", "bytes", "this (s)");
  for (size_t p = 1; p < programs.size(); ++p) std::printf("  ref%zu (s) ratio", p);
  std::printf("\n");
  struct Sums {
    std::string name;
    std::vector<double> seconds;
  };
  std::vector<Sums> sums;
  for (const char* part : {"real-texts", "real-logs"}) {
    if (failed) break;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus / part)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".txt" || extension == ".log") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    Sums sum{part, std::vector<double>(programs.size(), 0.0)};
    for (const fs::path& file : files) {
      const std::string text = ReadAll(file);
      if (text.empty()) continue;
      std::string repeated;
      while (repeated.size() < classBytes) repeated += text;
      if (!WriteAll(log, repeated)) {
        failed = 1;
        break;
      }
      const std::vector<double> best = BestSeconds(programs, folder, args, repetitions);
      if (best.empty()) {
        std::printf("%s: a run failed\n", file.filename().c_str());
        failed = 1;
        break;
      }
      std::printf("%-32s %10zu %9.3f", file.filename().c_str(), repeated.size(),
                  best[0] - programs[0].empty);
      for (size_t p = 0; p < programs.size(); ++p) {
        const double net = std::max(best[p] - programs[p].empty, 1e-3);
        sum.seconds[p] += net;
        if (p > 0) std::printf("  %8.3f %5.2f", net, std::max(best[0] - programs[0].empty, 1e-3) / net);
      }
      std::printf("\n");
    }
    sums.push_back(sum);
  }
  ::unlink(log.c_str());
  if (!sums.empty() && programs.size() > 1) {
    std::printf("\nRatios (same run), this build's time / the reference's (goal <= 1.00):\n");
    std::vector<double> all(programs.size(), 0.0);
    for (const Sums& sum : sums) {
      for (size_t p = 1; p < programs.size(); ++p)
        std::printf("  %-12s ref%zu: %7.3f s / %7.3f s = %5.2f%s\n", sum.name.c_str(), p,
                    sum.seconds[0], sum.seconds[p], sum.seconds[0] / sum.seconds[p],
                    sum.seconds[0] <= sum.seconds[p] ? "" : "  OVER");
      for (size_t p = 0; p < programs.size(); ++p) all[p] += sum.seconds[p];
    }
    for (size_t p = 1; p < programs.size(); ++p)
      std::printf("  %-12s ref%zu: %7.3f s / %7.3f s = %5.2f%s\n", "both", p, all[0], all[p],
                  all[0] / all[p], all[0] <= all[p] ? "" : "  OVER");
  }
  ::unlink((folder + "/out.log").c_str());
  ::unlink(quiet.c_str());
  ::rmdir(folder.c_str());
  return failed;
}
