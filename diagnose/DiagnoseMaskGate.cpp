// peluxdiagnose's mask: the gate that lets a reader of single lines read only the lines that
// hold one of its triggers.
#include "DiagnoseMaskGate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DiagnoseMaskShape.h"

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

// A trigger looked for where its first two characters stand.
struct Candidate {
  uint64_t reader;  // the reader's bit
  const wchar_t* trigger;
};

// The gate's tables for one list of readers, built once and kept while the same list comes back
// (the mask hands the gate its one list for every text, short ones among them).
struct Plan {
  std::vector<Reader> reads;
  std::vector<std::vector<std::wstring>> triggers;
  // The readers with a trigger that is not ASCII, or none: they read every line.
  uint64_t everyLine = 0;
  // The marking pass looks at each character with the two after it, each as it stands: most
  // places begin no trigger, and are passed by two looks without a branch. `filter` gives the
  // pair's row of `thirds`, which tells the third characters that may follow (row 0: the pair
  // begins no trigger; row 1: any, as after a line end, which the same look finds).
  std::array<uint8_t, 0x80 * 0x80> filter{};
  std::vector<uint8_t> thirds;
  // The triggers that may stand where a pair does: each whose first character is the pair's
  // folded and whose second, if it has one, is the second's folded.
  std::array<uint16_t, 0x80 * 0x80> group{};
  std::vector<std::vector<Candidate>> groups;

  bool For(const std::vector<GatedReader>& readers) const {
    if (readers.size() != reads.size()) return false;
    for (size_t r = 0; r < readers.size(); ++r) {
      if (readers[r].read != reads[r] || readers[r].triggers != triggers[r]) return false;
    }
    return true;
  }

  void Build(const std::vector<GatedReader>& readers) {
    reads.clear();
    triggers.clear();
    everyLine = 0;
    filter.fill(0);
    group.fill(0);
    groups.clear();
    for (const GatedReader& reader : readers) {
      reads.push_back(reader.read);
      triggers.push_back(reader.triggers);
    }
    // Each trigger under its two folded characters; a trigger of one character under every
    // second character. Beside each pair the third characters its triggers allow, folded.
    std::vector<uint16_t> byFolded(0x80 * 0x80, 0);  // a group's number plus one
    std::vector<std::array<bool, 0x80>> allowed;
    const auto add = [&](size_t key, const Candidate& candidate, size_t length) {
      if (byFolded[key] == 0) {
        groups.emplace_back();
        allowed.emplace_back();
        byFolded[key] = static_cast<uint16_t>(groups.size());
      }
      groups[byFolded[key] - 1].push_back(candidate);
      std::array<bool, 0x80>& third = allowed[byFolded[key] - 1];
      if (length > 2) {
        third[static_cast<size_t>(candidate.trigger[2])] = true;
      } else {
        third.fill(true);
      }
    };
    for (size_t r = 0; r < readers.size() && r < kMostReaders; ++r) {
      const bool ascii = !readers[r].triggers.empty() &&
                         std::all_of(readers[r].triggers.begin(), readers[r].triggers.end(), [](const std::wstring& t) {
                           return !t.empty() && std::all_of(t.begin(), t.end(), [](wchar_t c) {
                             return c > 0 && c < 0x80 && !IsUpper(c);
                           });
                         });
      if (!ascii) {
        everyLine |= uint64_t{1} << r;
        continue;
      }
      for (const std::wstring& trigger : triggers[r]) {
        const Candidate candidate{uint64_t{1} << r, trigger.c_str()};
        const size_t first = static_cast<size_t>(trigger[0]) << 7;
        if (trigger.size() > 1) {
          add(first | static_cast<size_t>(trigger[1]), candidate, trigger.size());
        } else {
          for (size_t second = 0; second < 0x80; ++second) add(first | second, candidate, 1);
        }
      }
    }
    // The rows of third characters, each once: row 0 allows none, row 1 every one. Past 256
    // rows a pair takes row 1, and its triggers are looked at wherever it stands.
    thirds.assign(2 * 0x80, 0);
    std::fill(thirds.begin() + 0x80, thirds.end(), 1);
    std::vector<uint8_t> rowOf(groups.size(), 1);
    for (size_t g = 0; g < groups.size(); ++g) {
      std::vector<uint8_t> row(0x80);
      for (size_t c = 0; c < 0x80; ++c) row[c] = allowed[g][static_cast<size_t>(Folded(static_cast<wchar_t>(c)))];
      for (size_t existing = 1; existing * 0x80 < thirds.size(); ++existing) {
        if (std::equal(row.begin(), row.end(), thirds.begin() + existing * 0x80)) rowOf[g] = static_cast<uint8_t>(existing);
      }
      if (rowOf[g] == 1 && !std::all_of(row.begin(), row.end(), [](uint8_t a) { return a != 0; }) &&
          thirds.size() < 0x100 * 0x80) {
        rowOf[g] = static_cast<uint8_t>(thirds.size() / 0x80);
        thirds.insert(thirds.end(), row.begin(), row.end());
      }
    }
    for (size_t first = 1; first < 0x80; ++first) {
      for (size_t second = 0; second < 0x80; ++second) {
        const size_t key = first << 7 | second;
        if (first == L'\n') {
          filter[key] = 1;
          continue;
        }
        const size_t folded = static_cast<size_t>(Folded(static_cast<wchar_t>(first))) << 7 |
                              static_cast<size_t>(Folded(static_cast<wchar_t>(second)));
        if (byFolded[folded] == 0) continue;
        group[key] = static_cast<uint16_t>(byFolded[folded] - 1);
        filter[key] = rowOf[group[key]];
      }
    }
  }
};

// A line of the text: where it begins and ends (after its line end), and the readers that read it.
struct Line {
  size_t start;
  size_t end;
  uint64_t mark;
};

}  // namespace

void ReadGated(const std::wstring& text, const std::vector<GatedReader>& readers, Masked& masked) {
  static thread_local Plan plan;
  if (!plan.For(readers)) plan.Build(readers);

  // One pass marks each line with the readers whose triggers it holds.
  std::vector<Line> lines;
  const wchar_t* const characters = text.c_str();
  const size_t size = text.size();
  // Asked to, every reader reads every line.
  const size_t gated = std::min(readers.size(), kMostReaders);
  const uint64_t everyLine =
      ReadsEveryLine() ? (gated == 64 ? ~uint64_t{0} : (uint64_t{1} << gated) - 1) : plan.everyLine;
  uint64_t mark = everyLine;
  size_t lineStart = 0;
  // A character past ASCII is looked at as DEL: the look still lets through every place where
  // a trigger may stand (one of one or two characters before any character at all), and what
  // it lets through is matched against the text as it stands.
  const auto ascii = [](wchar_t c) { return std::min<uint32_t>(static_cast<uint32_t>(c), 0x7f); };
  // What the look found at `at`: a line end, or a place where one of the triggers may stand.
  const auto found = [&](size_t at, size_t key) {
    if (characters[at] == L'\n') {
      if (mark != 0) lines.push_back(Line{lineStart, at + 1, mark});
      lineStart = at + 1;
      mark = everyLine;
      return;
    }
    for (const Candidate& candidate : plan.groups[plan.group[key]]) {
      if ((mark & candidate.reader) == 0 && MatchesAt(text, at, candidate.trigger)) mark |= candidate.reader;
    }
  };
  const uint8_t* const filter = plan.filter.data();
  const uint8_t* const thirds = plan.thirds.data();
  if (size > 0) {
    uint32_t c = ascii(characters[0]);
    uint32_t next = ascii(characters[1]);
    // The character two after the last but one is the string's closing NUL.
    for (size_t at = 0; at + 1 < size; ++at) {
      const uint32_t third = ascii(characters[at + 2]);
      const size_t key = c << 7 | next;
      if (thirds[static_cast<size_t>(filter[key]) << 7 | third] != 0) found(at, key);
      c = next;
      next = third;
    }
    const size_t key = c << 7;
    if (filter[key] != 0) found(size - 1, key);
  }
  if (lineStart < size && mark != 0) lines.push_back(Line{lineStart, size, mark});
  CountWork(size);

  std::wstring read;
  std::vector<Run> runs;
  for (size_t r = 0; r < readers.size() && r < kMostReaders; ++r) {
    const uint64_t bit = uint64_t{1} << r;
    size_t covered = 0;
    size_t first = npos;
    for (const Line& line : lines) {
      if ((line.mark & bit) == 0) continue;
      covered += line.end - line.start;
      first = std::min(first, line.start);
    }
    if (covered == 0) continue;
    CountWork(covered + (first > 0 ? 1 : 0));
    // Every line of the text: the reader reads the text itself.
    if (covered == size) {
      const ValueLooksScope looks(text);
      readers[r].read(text, masked);
      continue;
    }
    read.clear();
    runs.clear();
    for (const Line& line : lines) {
      if ((line.mark & bit) == 0) continue;
      // A line that does not begin the text is read after a line end, as it stands.
      if (read.empty() && line.start > 0) read += L'\n';
      if (!runs.empty() && runs.back().given + runs.back().length == line.start) {
        runs.back().length += line.end - line.start;
      } else {
        runs.push_back(Run{read.size(), line.start, line.end - line.start});
      }
      read.append(text, line.start, line.end - line.start);
    }
    Masked found(read);
    {
      const ValueLooksScope looks(read);
      readers[r].read(read, found);
    }
    found.Each(
        [&](size_t start, size_t end) { masked.Mask(Given(runs, start, false), Given(runs, end, end > start)); },
        [&](size_t start, size_t end) { masked.Keep(Given(runs, start, false), Given(runs, end, true)); });
  }
  for (size_t r = kMostReaders; r < readers.size(); ++r) {
    const ValueLooksScope looks(text);
    readers[r].read(text, masked);
  }
}

}  // namespace masking
