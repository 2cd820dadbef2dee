// Ratios between benchmarks of one run: a reporter that keeps each benchmark's processor time
// per iteration (the best of its repetitions), and a main that runs the benchmarks and then prints
// the ratios a program asks for. Run with e.g. --benchmark_repetitions=5 on a busy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
        continue;
      // Processor time (the benchmarks run on one thread): on a busy machine the wall clock
      // also counts the waits for a processor. With --benchmark_repetitions the fastest
      // repetition counts.
      const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const auto found = seconds_.find(name);
      if (found == seconds_.end() || seconds < found->second) seconds_[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Seconds per iteration of a run by its full name, or 0 when it did not run.
  double Seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

// One ratio to print: label, numerator run, denominator run, and the bound it should keep
// (0 for none), read as "at most" when `atMost` and "at least" otherwise. A denominator measured
// apart in the same run (another program's processor time) is given in `denominatorSeconds`,
// with no denominator run.
struct Ratio {
  std::string label;
  std::string numerator;
  std::string denominator;
  double bound;
  bool atMost;
  double denominatorSeconds = 0;
};

// Extra lines (already measured figures) a program prints after its ratios.
inline std::vector<std::string>& ExtraLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline int RunAndPrintRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (same run):\n");
  for (const Ratio& ratio : ratios) {
    const double num = reporter.Seconds(ratio.numerator);
    const double den =
        ratio.denominator.empty() ? ratio.denominatorSeconds : reporter.Seconds(ratio.denominator);
    if (num <= 0 || den <= 0) {
      std::printf("  %-58s  (not run)\n", ratio.label.c_str());
      continue;
    }
    const double value = num / den;
    std::string verdict;
    if (ratio.bound > 0) {
      const bool met = ratio.atMost ? value <= ratio.bound : value >= ratio.bound;
      char text[64];
      std::snprintf(text, sizeof text, "  (target %s %.2f: %s)", ratio.atMost ? "<=" : ">=",
                    ratio.bound, met ? "met" : "NOT met");
      verdict = text;
    }
    std::printf("  %-58s %8.3f%s\n", ratio.label.c_str(), value, verdict.c_str());
  }
  for (const std::string& line : ExtraLines()) std::printf("  %s\n", line.c_str());
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
