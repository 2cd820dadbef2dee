// peluxdiagnose's mask over 1 and 8 MiB of each hostile unit the fuzz harness knows, repeated,
// against 8 MiB of ordinary text timed just before it (the lines of a framework's log, an
// environment and a command history): each unit's time at 8 MiB within 3x ordinary text's, and its growth from 1 to 8 MiB
// within 9x (linear time gives 8); and 8 MiB of bytes none of which begins a UTF-8 character,
// recorded (decoded, masked, escaped), within 3x ordinary text's bytes recorded. The memory freed stays with the process (no mapping of its
// own for a large block, none given back), so that the 8 MiB runs pay no more page faults a
// character than the 1 MiB runs, which reuse their memory from one iteration to the next.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "MaskHostileUnits.h"
#include "Ratios.h"

namespace {

const size_t kMiB = 1024 * 1024;

std::wstring Widened(const std::string& bytes) {
  return std::wstring(bytes.begin(), bytes.end());
}

// `unit` repeated to `bytes` characters, less what a last unit would leave cut: a unit cut may
// end otherwise at each length ("password==x " at 1 MiB ends "pass", at 8 MiB "password", a
// word that has its line read), and the texts of two lengths would be no longer alike.
std::wstring Repeated(const std::wstring& unit, size_t bytes) {
  std::wstring text;
  text.reserve(bytes);
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

// Lines as a support log holds them, numbered so that no two are the same.
std::wstring OrdinaryText(size_t bytes) {
  static const char* const kLines[] = {
      "2026-12-16 10:22:14.123 [INFO] Q6Runner: started scan of /Applications/Example.app "
      "(version 12.4.1, build 5521)",
      "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=en_US.UTF-8 HOME=/Users/me",
      "{\"event\": \"update\", \"product\": \"Example\", \"version\": \"12.4.1\", \"items\": [1, "
      "2, 3], \"ok\": true}",
      "<dict><key>CFBundleIdentifier</key><string>com.example.agent</string></dict>",
      "curl -s -o /tmp/out.json https://updates.example.com/v2/manifest?channel=stable&os=mac",
      "drwxr-xr-x  5 root  wheel  160 Dec 16 10:22 /Library/Application Support/Example",
      "commit 3f2a9c1d0b8e7f6a5d4c3b2a1f0e9d8c7b6a5f4e  Author: Jane Doe <jane@example.com>",
      "WARNING: retrying connection to db.example.internal:5432 after 3 s (attempt 2 of 5)",
  };
  std::wstring text;
  text.reserve(bytes + 256);
  for (size_t line = 0; text.size() < bytes; ++line) {
    text += Widened(kLines[line % (sizeof kLines / sizeof kLines[0])]);
    text += L" #" + std::to_wstring(line) + L"\n";
  }
  text.resize(bytes);
  return text;
}

void Mask(benchmark::State& state, const std::wstring* text) {
  for (auto _ : state) benchmark::DoNotOptimize(MaskText(*text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// A hostile unit repeated to `mebibytes` MiB, made just before it is timed. Made with the others
// at the start, each text would lie unread for minutes, and on a machine others share the first
// look at memory left so long may cost more than the mask itself.
void MaskUnit(benchmark::State& state, size_t index, size_t mebibytes) {
  const std::wstring text = Repeated(Widened(maskunits::kHostileUnits[index]), mebibytes * kMiB);
  for (auto _ : state) benchmark::DoNotOptimize(MaskText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Record(benchmark::State& state, const std::string* bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(RecordedBytes(*bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
}

// Ordinary text's bytes with every byte but the line feeds made one that begins no UTF-8
// character (0x80 to 0xFF): the worst case of a text that is not UTF-8.
std::string Stray(const std::string& ordinary) {
  std::string bytes = ordinary;
  unsigned seed = 1;
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    if (c != '\n') c = static_cast<char>(0x80 | (seed >> 16));
  }
  return bytes;
}

const size_t kUnitCount = sizeof maskunits::kHostileUnits / sizeof maskunits::kHostileUnits[0];

// The unit's name in a benchmark's name: its first 40 characters, those that are no word's as
// "~" (a unit that is a long line ends in "...").
std::string UnitName(size_t index) {
  std::string name = std::to_string(index) + ":";
  const char* c = maskunits::kHostileUnits[index];
  for (size_t shown = 0; *c != '\0' && shown < 40; ++c, ++shown)
    name += (*c > ' ' && *c < 0x7f && *c != '/') ? *c : '~';
  if (*c != '\0') name += "...";
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  static const std::wstring ordinaryText = OrdinaryText(8 * kMiB);  // kept while the benchmarks run
  benchmark::RegisterBenchmark("Mask/ordinary/8", Mask, &ordinaryText)->Unit(benchmark::kMillisecond);
  static std::vector<std::string> byteTexts;
  byteTexts.reserve(2);
  byteTexts.emplace_back(ordinaryText.begin(), ordinaryText.end());  // ordinary text is ASCII
  byteTexts.push_back(Stray(byteTexts.back()));
  benchmark::RegisterBenchmark("Record/ordinary/8", Record, &byteTexts[0])->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Record/not-utf8/8", Record, &byteTexts[1])->Unit(benchmark::kMillisecond);
  std::vector<bench::Ratio> ratios;
  ratios.push_back({"not UTF-8 8 MiB / ordinary 8 MiB, recorded", "Record/not-utf8/8",
                    "Record/ordinary/8", 3.0, true});
  for (size_t i = 0; i < kUnitCount; ++i) {
    const std::string name = "Mask/" + UnitName(i) + "/";
    // Ordinary text is timed again just before each unit: on a machine others share, its speed
    // moves over the minutes a run takes, and a reference taken at the start would move with it.
    const std::string ordinary = "Mask/ordinary-" + std::to_string(i) + "/8";
    benchmark::RegisterBenchmark(ordinary.c_str(), Mask, &ordinaryText)->Unit(benchmark::kMillisecond);
    for (const size_t mebibytes : {1, 8}) {
      benchmark::RegisterBenchmark((name + std::to_string(mebibytes)).c_str(), MaskUnit, i, mebibytes)
          ->Unit(benchmark::kMillisecond);
    }
    ratios.push_back({UnitName(i) + " 8 MiB / ordinary 8 MiB", name + "8", ordinary, 3.0, true});
    ratios.push_back({UnitName(i) + " 8 MiB / 1 MiB", name + "8", name + "1", 9.0, true});
  }
  return bench::RunAndPrintRatios(argc, argv, ratios);
}
