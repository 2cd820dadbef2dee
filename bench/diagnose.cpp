// peluxdiagnose's peak memory, measured on runs of the program itself (the largest resident size
// wait4 reports for it): recording a Q6_* log of 50 MB and of 200 MB, two 50 MB logs that are
// not UTF-8 (Latin-1 words on every line; bytes none of which is UTF-8) and a testing harness
// that writes 100 MiB, each against a run in the same folder with no log and a harness that
// writes nothing, measured in the same run of this program. The record is read, masked and
// written in pieces, so what it adds stays within a bound whatever the size and encoding of what
// it records; and a log that is not UTF-8 takes at most 3x the processor time of a UTF-8 log of
// the same size. Then what each plant a user may make among the Q6_ files costs (MeasurePlants).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace {

const double kMiB = 1024.0 * 1024.0;
// What recording a log may add to the program's peak, whatever the log's size.
const double kLogBoundMiB = 64.0;
// What the harness's output may add, as a multiple of what is recorded of it (its cap).
const double kOutputBoundRatio = 4.0;
const double kHarnessCapMiB = 8.0;
// What a log that is not UTF-8 may take of the processor, as a multiple of a UTF-8 log's.
const double kNotUtf8TimeRatio = 3.0;

// What the last run took of the processor, in seconds (user and system).
double g_lastRunSeconds = 0;

// Runs peluxdiagnose in `folder` with `args`; its peak resident size in bytes, or -1.
double PeakOfRun(const std::string& folder, const std::vector<std::string>& args) {
  bench::RunCost cost;
  if (!bench::RunChild(PELUXDIAGNOSE_PATH, args, folder, false, cost)) return -1;
  g_lastRunSeconds = cost.seconds;
  return cost.peakBytes;
}

// What peluxdiagnose took on its last run: processor seconds, peak bytes and the log's bytes.
struct PlantedRun {
  bench::RunCost cost;
  double logBytes = 0;
  bool rootsOwnRecorded = false;  // the log holds the line of root's own Q6_ log
};

const char kRootsOwnLine[] = "the framework's own line\n";

// Runs `program` (peluxdiagnose, or another build of it) in `folder` with a quiet harness.
bool CostOfRun(const std::string& program, const std::string& folder, const std::string& harness,
               PlantedRun& run) {
  if (!bench::RunChild(program, {"--testing-harness=" + harness}, folder, false, run.cost))
    return false;
  const std::string log = folder + "/peluxdiagnose.log";
  std::string text;
  if (FILE* file = std::fopen(log.c_str(), "r")) {
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
  }
  run.logBytes = static_cast<double>(text.size());
  run.rootsOwnRecorded = text.find(std::string("***Korvan BEGIN_FILE***\n") + kRootsOwnLine) !=
                         std::string::npos;
  ::unlink(log.c_str());
  return true;
}

// The owner of what the plants' user makes: nobody's, when the bench runs as root.
const uid_t kPlanter = 65534;

// Makes the new file `path` holding `content`, `size` bytes long when given (the rest a hole);
// a plant is the planter's when the bench runs as root. False when a step failed.
bool MakeFile(const std::string& path, const std::string& content, off_t size = 0, bool plant = true) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) return false;
  bool done = content.empty() || ::write(file, content.data(), content.size()) ==
                                     static_cast<ssize_t>(content.size());
  if (size > 0) done = done && ::ftruncate(file, size) == 0;
  if (plant && ::geteuid() == 0) done = done && ::fchown(file, kPlanter, kPlanter) == 0;
  return ::close(file) == 0 && done;
}

// Plants `count` empty Q6_ files in `folder`.
bool PlantEmpty(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    if (!MakeFile(folder + "/Q6_" + std::to_string(i) + ".log", "")) return false;
  }
  return true;
}

// Removes the Q6_ files of `folder`.
void RemovePlants(const std::string& folder) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const struct dirent* entry = ::readdir(entries)) {
    if (std::strncmp(entry->d_name, "Q6_", 3) == 0) ::unlinkat(::dirfd(entries), entry->d_name, 0);
  }
  ::closedir(entries);
}

// What each plant a user may make among the Q6_ files costs root's run, beside the run with
// nothing planted, for each program given (this build, and another beside it): processor time,
// peak memory and the log's growth, against the bound of 1 s and 64 MiB above the still run.
int MeasurePlants(const std::string& folder, const std::string& harness,
                  const std::vector<std::string>& programs) {
  const struct {
    const char* name;
    bool (*plant)(const std::string& folder);
  } plants[] = {
      {"400,000 empty Q6_ files", [](const std::string& f) { return PlantEmpty(f, 400000); }},
      {"four sparse 256 MiB Q6_ files",
       [](const std::string& f) {
         for (int i = 0; i < 4; ++i) {
           if (!MakeFile(f + "/Q6_sparse" + std::to_string(i) + ".log", "", 256 << 20))
             return false;
         }
         return true;
       }},
      {"a 64 MiB Q6_ file of 'a' and NUL pairs",
       [](const std::string& f) {
         std::string pairs;
         for (int i = 0; i < (32 << 20); ++i) pairs += std::string("a") + '\0';
         return MakeFile(f + "/Q6_pairs.log", pairs);
       }},
      {"30,001 empty Q6_ files beside root's own Q6_ log",
       [](const std::string& f) {
         // Root's own log, made as root (the bench's user) makes it.
         return PlantEmpty(f, 30001) && MakeFile(f + "/Q6_rootsown.log", kRootsOwnLine, 0, false);
       }},
  };
  int failures = 0;
  for (const auto& plant : plants) {
    RemovePlants(folder);
    std::vector<PlantedRun> still(programs.size());
    for (size_t p = 0; p < programs.size(); ++p) {
      if (!CostOfRun(programs[p], folder, harness, still[p])) return failures + 1;
    }
    if (!plant.plant(folder)) return failures + 1;
    for (size_t p = 0; p < programs.size(); ++p) {
      PlantedRun run;
      if (!CostOfRun(programs[p], folder, harness, run)) return failures + 1;
      const double seconds = run.cost.seconds;
      const double stillSeconds = still[p].cost.seconds;
      const double above = seconds - stillSeconds;
      const double memory = (run.cost.peakBytes - still[p].cost.peakBytes) / kMiB;
      const bool over = above > 1.0 || memory > 64.0;
      std::printf("%s, %s: %.2f s = %.1fx the still run's %.3f s (%.2f s above, bound 1 s), "
                  "peak %.1f MiB above (bound 64 MiB), log %.0f bytes above%s%s\n",
                  plant.name, p == 0 ? "this build" : programs[p].c_str(), seconds,
                  seconds / stillSeconds, stillSeconds, above, memory,
                  run.logBytes - still[p].logBytes,
                  run.rootsOwnRecorded ? ", root's own Q6_ log recorded" : "",
                  over ? "  OVER" : "");
      if (p == 0 && over) ++failures;
    }
  }
  RemovePlants(folder);
  return failures;
}

// A framework log of about `bytes` bytes: ordinary lines, some holding a credential; `latin1`:
// each line also holds words of Latin-1, bytes that are not UTF-8; `stray`: every byte but the
// line feeds is one that begins no UTF-8 character (0x80 to 0xFF), the text's worst case.
bool WriteLog(const std::string& path, size_t bytes, bool latin1 = false, bool stray = false) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::string chunk;
  for (unsigned i = 0; chunk.size() < (1u << 20); ++i) {
    chunk += "2026-12-16 10:00:" + std::to_string(10 + i % 50) + " INFO scan module=engine file=/Users/alice/Library/Caches/item" +
             std::to_string(i) + ".plist status=ok" +
             (latin1 ? " Z\xfcrich caf\xe9 na\xefve \xa9 r\xe9sum\xe9 \xc0 la carte\n" : "\n");
    if (i % 10 == 0) chunk += "2026-12-16 10:00:00 DEBUG connect url=https://user:s3cret@update.example.com token=abc" + std::to_string(i) + "\n";
  }
  unsigned seed = 1;
  for (char& c : chunk) {
    seed = seed * 1103515245u + 12345u;
    if (stray && c != '\n') c = static_cast<char>(0x80 | (seed >> 16));
  }
  bool written = true;
  for (size_t done = 0; done < bytes && written; done += chunk.size())
    written = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

// With --plants, only the plants are measured; a program named after it (another build of
// peluxdiagnose) is measured beside this build's.
int main(int argc, char* argv[]) {
  const bool plantsOnly = argc > 1 && std::string(argv[1]) == "--plants";
  char folderName[] = "/tmp/bench-diagnose-XXXXXX";
  if (::mkdtemp(folderName) == nullptr) return 1;
  const std::string folder = folderName;
  const std::string quiet = folder + "/quiet.sh";
  const std::string loud = folder + "/loud.sh";
  if (!MakeFile(quiet, "#!/bin/sh\nexit 0\n", 0, false) ||
      !MakeFile(loud, "#!/bin/sh\nyes 'harness line with a result of the test run' | head -c 104857600\n",
                0, false) ||
      ::chmod(quiet.c_str(), 0755) != 0 || ::chmod(loud.c_str(), 0755) != 0)
    return 1;
  const std::string log = folder + "/Q6_bench.log";
  int failures = 0;
  if (plantsOnly) {
    std::vector<std::string> programs = {PELUXDIAGNOSE_PATH};
    if (argc > 2) programs.push_back(argv[2]);
    failures = MeasurePlants(folder, quiet, programs);
    ::unlink(quiet.c_str());
    ::unlink(loud.c_str());
    ::rmdir(folder.c_str());
    return failures == 0 ? 0 : 2;
  }

  const double reference = PeakOfRun(folder, {"--testing-harness=" + quiet});
  if (reference < 0) return 1;
  std::printf("peluxdiagnose, no log, a quiet harness: %.1f MiB\n", reference / kMiB);

  double utf8Seconds = 0;
  for (const size_t megabytes : {50u, 200u}) {
    if (!WriteLog(log, megabytes * 1000000u)) return 1;
    const double peak = PeakOfRun(folder, {"--testing-harness=" + quiet});
    ::unlink(log.c_str());
    if (megabytes == 50u) utf8Seconds = g_lastRunSeconds;
    const double added = (peak - reference) / kMiB;
    std::printf("recording a %u MB Q6_* log: peak %.1f MiB, %.1f MiB above the reference "
                "(bound %.0f MiB), %.2f s%s\n",
                static_cast<unsigned>(megabytes), peak / kMiB, added, kLogBoundMiB,
                g_lastRunSeconds, added <= kLogBoundMiB ? "" : "  OVER");
    if (added > kLogBoundMiB) ++failures;
  }
  for (const bool stray : {false, true}) {
    if (!WriteLog(log, 50000000u, true, stray)) return 1;
    const double peak = PeakOfRun(folder, {"--testing-harness=" + quiet});
    ::unlink(log.c_str());
    const double added = (peak - reference) / kMiB;
    const double ratio = g_lastRunSeconds / utf8Seconds;
    std::printf("recording a 50 MB Q6_* log %s: peak %.1f MiB, %.1f MiB above the "
                "reference (bound %.0f MiB), %.2f s = %.2fx the UTF-8 log's (bound %.1fx)%s\n",
                stray ? "of bytes none of which is UTF-8" : "of Latin-1 words", peak / kMiB,
                added, kLogBoundMiB, g_lastRunSeconds, ratio, kNotUtf8TimeRatio,
                added <= kLogBoundMiB && ratio <= kNotUtf8TimeRatio ? "" : "  OVER");
    if (added > kLogBoundMiB || ratio > kNotUtf8TimeRatio) ++failures;
  }

  const double peak = PeakOfRun(folder, {"--testing-harness=" + loud});
  const double ratio = (peak - reference) / (kHarnessCapMiB * kMiB);
  std::printf("a harness writing 100 MiB (%.0f MiB recorded): peak %.1f MiB, %.1f MiB above the "
              "reference = %.2fx what is recorded (bound %.1fx)%s\n",
              kHarnessCapMiB, peak / kMiB, (peak - reference) / kMiB, ratio, kOutputBoundRatio,
              ratio <= kOutputBoundRatio ? "" : "  OVER");
  if (ratio > kOutputBoundRatio) ++failures;
  failures += MeasurePlants(folder, quiet, {PELUXDIAGNOSE_PATH});

  const std::string cleanup = folder + "/peluxdiagnose.log";
  ::unlink(cleanup.c_str());
  ::unlink(quiet.c_str());
  ::unlink(loud.c_str());
  ::rmdir(folder.c_str());
  return failures == 0 ? 0 : 2;
}
