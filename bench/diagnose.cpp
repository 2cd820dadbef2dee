// peluxdiagnose's peak memory, measured on runs of the program itself (the largest resident size
// wait4 reports for it): recording a Q6_* log of 50 MB and of 200 MB, two 50 MB logs that are
// not UTF-8 (Latin-1 words on every line; bytes none of which is UTF-8) and a testing harness
// that writes 100 MiB, each against a run in the same folder with no log and a harness that
// writes nothing, measured in the same run of this program. The record is read, masked and
// written in pieces, so what it adds stays within a bound whatever the size and encoding of what
// it records; and a log that is not UTF-8 takes at most 3x the processor time of a UTF-8 log of
// the same size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(120);
    std::vector<char*> argv = {const_cast<char*>(PELUXDIAGNOSE_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  g_lastRunSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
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

int main() {
  char folderName[] = "/tmp/bench-diagnose-XXXXXX";
  if (::mkdtemp(folderName) == nullptr) return 1;
  const std::string folder = folderName;
  const std::string quiet = folder + "/quiet.sh";
  const std::string loud = folder + "/loud.sh";
  {
    FILE* script = std::fopen(quiet.c_str(), "w");
    std::fputs("#!/bin/sh\nexit 0\n", script);
    std::fclose(script);
    script = std::fopen(loud.c_str(), "w");
    std::fputs("#!/bin/sh\nyes 'harness line with a result of the test run' | head -c 104857600\n",
               script);
    std::fclose(script);
    ::chmod(quiet.c_str(), 0755);
    ::chmod(loud.c_str(), 0755);
  }
  const std::string log = folder + "/Q6_bench.log";
  int failures = 0;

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

  const std::string cleanup = folder + "/peluxdiagnose.log";
  ::unlink(cleanup.c_str());
  ::unlink(quiet.c_str());
  ::unlink(loud.c_str());
  ::rmdir(folder.c_str());
  return failures == 0 ? 0 : 2;
}
