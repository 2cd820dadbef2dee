// Whether peluxdiagnose's mask takes time linear in its text over a unit repeated: the fuzz
// harness asks it of the units its inputs give, the mask's tests of every hostile unit of
// MaskHostileUnits.h. Repeated to 64 Ki characters, a unit must take at most 8 times its time at
// 16 Ki (4 for linear time, 16 for quadratic), or twice ordinary text's growth where that is
// more, and at most 20 times ordinary text's time at 64 Ki;
// processor time of the calling thread, the least of five runs each, and only above a quarter of
// ordinary text's time; a finding stands only when three measures in a row make it, so that a
// busy machine, whose caches and cores other processes share, makes none.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "DiagnoseMask.h"

namespace maskunits {

inline double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The least processor time of five masks of `text`.
inline double MaskSeconds(const std::wstring& text) {
  double least = 1e9;
  for (int run = 0; run < 5; ++run) {
    const double start = ProcessorSeconds();
    volatile size_t length = MaskText(text).size();  // kept, so that the mask is not left out
    (void)length;
    least = std::min(least, ProcessorSeconds() - start);
  }
  return least;
}

inline std::wstring Repeated(const std::wstring& unit, size_t size) {
  std::wstring text;
  while (text.size() < size) text += unit;
  text.resize(size);
  return text;
}

const size_t kSmall = 16 * 1024;
const size_t kLarge = 64 * 1024;

// The mask's times over lines of a framework's log, numbered, at both sizes.
struct OrdinaryTimes {
  double small = 0;
  double large = 0;
};

inline OrdinaryTimes MeasureOrdinary() {
  std::wstring text;
  for (size_t line = 0; text.size() < kLarge; ++line) {
    text += L"2026-12-16 10:22:14 [INFO] scan of /Applications/Example.app (version 12.4.1) "
            L"PATH=/usr/bin:/bin {\"event\": \"update\", \"ok\": true} <key>Name</key> #" +
            std::to_wstring(line) + L"\n";
  }
  text.resize(kLarge);
  OrdinaryTimes times;
  times.large = MaskSeconds(text);
  text.resize(kSmall);
  times.small = std::max(MaskSeconds(text), 1e-6);
  return times;
}

// Measured once a process, for the first look at each unit.
inline const OrdinaryTimes& FirstOrdinary() {
  static const OrdinaryTimes times = MeasureOrdinary();
  return times;
}

// Empty when the mask's time over `unit` repeated grows with the text no faster than linear
// time and stays near ordinary text's; else what was found, with the times. A measure that
// would make a finding is taken again, twice, each time beside ordinary text measured anew:
// on a loaded machine the larger text's time grows by more than its size over ordinary text
// too (its caches are shared), and the bound grows with it.
inline std::string NonLinearFinding(const std::wstring& unit) {
  if (unit.empty()) return std::string();
  const std::wstring small = Repeated(unit, kSmall);
  const std::wstring large = Repeated(unit, kLarge);
  for (int attempt = 0;; ++attempt) {
    const OrdinaryTimes ordinary = attempt == 0 ? FirstOrdinary() : MeasureOrdinary();
    const double smallSeconds = std::max(MaskSeconds(small), 1e-6);
    const double largeSeconds = MaskSeconds(large);
    // Below a quarter of ordinary text's time a measure is the machine's noise, not the mask's.
    const double floor = std::max(0.005, ordinary.large / 4);
    // Twice linear growth: 8 on an idle machine, where ordinary text grows 4 times.
    const double growth = 2 * std::max(4.0, ordinary.large / ordinary.small);
    const bool grows = largeSeconds > growth * smallSeconds && largeSeconds > floor;
    const bool slow = largeSeconds > 20 * ordinary.large && largeSeconds > floor;
    if (!grows && !slow) return std::string();
    if (attempt == 2) {
      char times[200];
      std::snprintf(times, sizeof times,
                    ": %.4f s at 16 Ki, %.4f s at 64 Ki, ordinary %.4f s and %.4f s",
                    smallSeconds, largeSeconds, ordinary.small, ordinary.large);
      return (grows ? "The mask's time grows faster than its text"
                    : "The mask takes far longer than over ordinary text") +
             std::string(times);
    }
  }
}

}  // namespace maskunits
