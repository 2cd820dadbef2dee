// peluxdiagnose's mask: the gate that lets a reader of single lines read only the lines that
// hold one of its triggers.
#include "DiagnoseMaskGate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace masking {

namespace {

// At most this many readers stand behind the gate: each is a bit of a line's mark.
const size_t kMostReaders = 64;

// A run of the text given to a reader: where it stands in the reader's text and in the text.
struct Run {
  size_t read;
  size_t given;
  size_t length;
};

// Where `at` of a reader's text stands in the text; `end`: the end of a range, taken from the
// character before it, so that a range ending a run ends where the run does.
size_t Given(const std::vector<Run>& runs, size_t at, bool end) {
  const size_t look = end && at > 0 ? at - 1 : at;
  auto run = std::upper_bound(runs.begin(), runs.end(), look,
                              [](size_t value, const Run& r) { return value < r.read; });
  if (run != runs.begin()) --run;
  return run->given + (at > run->read ? at - run->read : 0);
}

}  // namespace

void ReadGated(const std::wstring& text, const std::vector<GatedReader>& readers, Masked& masked) {
  // Each trigger by its first character, folded; a reader with a trigger that is not ASCII, or
  // none, or past the marks' room, reads every line.
  std::array<std::vector<std::pair<size_t, const std::wstring*>>, 0x80> byFirst;
  uint64_t everyLine = 0;
  // The first two characters of the triggers, and those of one character: most places of a text
  // begin none, and are passed at one look.
  std::vector<bool> pairs(0x80 * 0x80);
  std::array<bool, 0x80> single{};
  for (size_t r = 0; r < readers.size(); ++r) {
    const bool ascii = r < kMostReaders && !readers[r].triggers.empty() &&
                       std::all_of(readers[r].triggers.begin(), readers[r].triggers.end(), [](const std::wstring& t) {
                         return !t.empty() && std::all_of(t.begin(), t.end(), [](wchar_t c) {
                           return c > 0 && c < 0x80 && !IsUpper(c);
                         });
                       });
    if (!ascii) {
      if (r < kMostReaders) everyLine |= uint64_t{1} << r;
      continue;
    }
    for (const std::wstring& trigger : readers[r].triggers) {
      byFirst[static_cast<size_t>(trigger[0])].emplace_back(r, &trigger);
      if (trigger.size() == 1)
        single[static_cast<size_t>(trigger[0])] = true;
      else
        pairs[static_cast<size_t>(trigger[0]) << 7 | static_cast<size_t>(trigger[1])] = true;
    }
  }
  // One pass marks each line with the readers whose triggers it holds.
  std::vector<std::pair<size_t, uint64_t>> lines;  // each line's start and mark
  uint64_t mark = everyLine;
  size_t lineStart = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (c == L'\n') {
      if (mark != 0) lines.emplace_back(lineStart, mark);
      lineStart = at + 1;
      mark = everyLine;
      continue;
    }
    const wchar_t folded = Folded(c);
    if (folded <= 0 || folded >= 0x80) continue;
    if (!single[static_cast<size_t>(folded)]) {
      const wchar_t second = at + 1 < text.size() ? Folded(text[at + 1]) : 0;
      if (second <= 0 || second >= 0x80 ||
          !pairs[static_cast<size_t>(folded) << 7 | static_cast<size_t>(second)])
        continue;
    }
    for (const auto& [reader, trigger] : byFirst[static_cast<size_t>(folded)]) {
      if ((mark >> reader & 1) == 0 && MatchesAt(text, at, trigger->c_str())) mark |= uint64_t{1} << reader;
    }
  }
  if (lineStart < text.size() && mark != 0) lines.emplace_back(lineStart, mark);
  CountWork(text.size());

  std::wstring read;
  std::vector<Run> runs;
  for (size_t r = 0; r < readers.size() && r < kMostReaders; ++r) {
    read.clear();
    runs.clear();
    for (const auto& [start, lineMark] : lines) {
      if ((lineMark >> r & 1) == 0) continue;
      size_t end = text.find(L'\n', start);
      end = end == npos ? text.size() : end + 1;
      // A line that does not begin the text is read after a line end, as it stands.
      if (read.empty() && start > 0) read += L'\n';
      if (!runs.empty() && runs.back().given + runs.back().length == start) {
        runs.back().length += end - start;
      } else {
        runs.push_back(Run{read.size(), start, end - start});
      }
      read.append(text, start, end - start);
    }
    if (runs.empty()) continue;
    CountWork(read.size());
    Masked found(read);
    readers[r].read(read, found);
    found.Each(
        [&](size_t start, size_t end) { masked.Mask(Given(runs, start, false), Given(runs, end, end > start)); },
        [&](size_t start, size_t end) { masked.Keep(Given(runs, start, false), Given(runs, end, true)); });
  }
  for (size_t r = kMostReaders; r < readers.size(); ++r) readers[r].read(text, masked);
}

}  // namespace masking
