// Whether peluxdiagnose's mask does work linear in its text over a unit repeated: the fuzz
// harness asks it of the units its inputs give, the mask's tests of every hostile unit of
// MaskHostileUnits.h. The work is the mask's own count of the characters it examined
// (MaskWork), never a time, so that a busy machine changes no finding. Repeated to 64 Ki
// characters, a unit's work must grow from 16 Ki at most kGrowth times (4 for linear work, 16
// for quadratic) and stay within kOverOrdinary times ordinary text's work of that length.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "DiagnoseMask.h"

namespace maskunits {

const size_t kSmall = 16 * 1024;
const size_t kLarge = 64 * 1024;
const double kGrowth = 4.5;
const double kOverOrdinary = 3.0;

// The characters the mask examines over `text`.
inline unsigned long long MaskWorkOf(const std::wstring& text) {
  const unsigned long long before = MaskWork();
  volatile size_t length = MaskText(text).size();  // kept, so that the mask is not left out
  (void)length;
  return MaskWork() - before;
}

inline std::wstring Repeated(const std::wstring& unit, size_t size) {
  std::wstring text;
  while (text.size() < size) text += unit;
  text.resize(size);
  return text;
}

// Lines of a framework's log, numbered, `size` characters.
inline std::wstring OrdinaryText(size_t size) {
  std::wstring text;
  for (size_t line = 0; text.size() < size; ++line) {
    text += L"2026-12-16 10:22:14 [INFO] scan of /Applications/Example.app (version 12.4.1) "
            L"PATH=/usr/bin:/bin {\"event\": \"update\", \"ok\": true} <key>Name</key> #" +
            std::to_wstring(line) + L"\n";
  }
  text.resize(size);
  return text;
}

// The mask's work over ordinary text of kLarge characters, counted once a process.
inline unsigned long long OrdinaryWork() {
  static const unsigned long long work = MaskWorkOf(OrdinaryText(kLarge));
  return work;
}

// Empty when the mask's work over `unit` repeated grows with the text no faster than linear
// work and stays near ordinary text's; else what was found, with the counts.
inline std::string NonLinearFinding(const std::wstring& unit) {
  if (unit.empty()) return std::string();
  const unsigned long long small = MaskWorkOf(Repeated(unit, kSmall));
  const unsigned long long large = MaskWorkOf(Repeated(unit, kLarge));
  const unsigned long long ordinary = OrdinaryWork();
  const bool grows = static_cast<double>(large) > kGrowth * static_cast<double>(small);
  const bool much = static_cast<double>(large) > kOverOrdinary * static_cast<double>(ordinary);
  if (!grows && !much) return std::string();
  char counts[160];
  std::snprintf(counts, sizeof counts,
                ": %llu characters examined at 16 Ki, %llu at 64 Ki, ordinary text %llu at 64 Ki",
                small, large, ordinary);
  return (grows ? "The mask's work grows faster than its text"
                : "The mask works far more than over ordinary text") +
         std::string(counts);
}

}  // namespace maskunits
