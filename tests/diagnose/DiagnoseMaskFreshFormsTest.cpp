// The mask measured on credential forms a helper wrote without reading the catalog, the forms
// page or the tests (data/mask-forms-fresh.txt, with its look-alikes): each form filled with fresh
// secrets of its shapes, read as UTF-8 as the log reads it; the figures by context and kind, a
// floor under the common forms masked, and the look-alikes a rule of the mask changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "MaskCorpus.h"
#include "MaskVariants.h"

namespace {

using namespace maskcorpus;

const std::string kData = VELMORA_TEST_SOURCE_DIR "/diagnose/data/";

// The text's UTF-8 read as characters, as the record reads a file ("➜", a powerline's marks).
std::wstring Decoded(const std::string& bytes) {
  std::wstring text;
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    const size_t more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    wchar_t c = more == 0 ? lead : more == 1 ? (lead & 0x1F) : more == 2 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 1; k <= more && at + k < bytes.size(); ++k) c = (c << 6) | (bytes[at + k] & 0x3F);
    text += c;
    at += more + 1;
  }
  return text;
}

std::string Encoded(const std::wstring& text) {
  std::string bytes;
  for (const wchar_t c : text) {
    const unsigned v = static_cast<unsigned>(c);
    if (v < 0x80) {
      bytes += static_cast<char>(v);
    } else if (v < 0x800) {
      bytes += static_cast<char>(0xC0 | v >> 6);
      bytes += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
      bytes += static_cast<char>(0xE0 | v >> 12);
      bytes += static_cast<char>(0x80 | (v >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | v >> 18);
      bytes += static_cast<char>(0x80 | (v >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (v >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (v & 0x3F));
    }
  }
  return bytes;
}

// A row of the file: its columns, its text's escapes ("\n", "\t", "\\") read.
struct FreshRow {
  std::string id;
  bool common;
  std::string kind;
  std::string context;
  std::string text;
};

std::vector<FreshRow> FreshRows(const std::string& file, bool lookAlikes) {
  std::vector<FreshRow> rows;
  std::istringstream in(ReadAll(kData + file));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> columns;
    std::istringstream split(line);
    for (std::string column; std::getline(split, column, '\t');) columns.push_back(column);
    const size_t textAt = lookAlikes ? 3 : 4;
    if (columns.size() <= textAt) continue;
    std::string text;
    const std::string& raw = columns[textAt];
    for (size_t at = 0; at < raw.size(); ++at) {
      if (raw[at] != '\\' || at + 1 == raw.size()) {
        text += raw[at];
        continue;
      }
      const char next = raw[++at];
      text += next == 'n' ? std::string("\n") : next == 't' ? std::string("\t")
                                                             : next == '\\' ? "\\" : std::string("\\") + next;
    }
    rows.push_back({columns[0], !lookAlikes && columns[1] == "y", columns[lookAlikes ? 1 : 2],
                    columns[lookAlikes ? 2 : 3], text});
  }
  return rows;
}

// A fresh secret of a shape ("pw", "alnum:36", "hex:40", "b64:44", "digits:6", "uuid"). A
// password holds none of the marks its place would write escaped: the quote it stands in, a
// backslash there, markup's '<' and '&'.
class FreshSecrets {
 public:
  explicit FreshSecrets(unsigned seed) : random_(seed) {}

  std::string Make(const std::string& shape, const std::string& before) {
    static const std::string kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t colon = shape.find(':');
    const std::string name = shape.substr(0, colon);
    const size_t n = colon == std::string::npos ? 0 : std::stoul(shape.substr(colon + 1));
    if (name == "alnum") return Random(kAlnum, n);
    if (name == "hex") return Random("0123456789abcdef", n);
    if (name == "b64") return Random(kAlnum + "+/", n);
    if (name == "digits") return Random("0123456789", n);
    if (name == "uuid") {
      const std::string h = Random("0123456789abcdef", 32);
      return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
             h.substr(20);
    }
    const std::string line = before.substr(before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1);
    std::string marks = "!#$%&*+,-./:;<=>?@^_~'\"\\";
    const auto drop = [&marks](const char* gone) {
      for (const char* c = gone; *c; ++c) marks.erase(std::remove(marks.begin(), marks.end(), *c), marks.end());
    };
    if (std::count(line.begin(), line.end(), '"') % 2 == 1 || (!line.empty() && line.back() == '"')) drop("\"\\");
    if (std::count(line.begin(), line.end(), '\'') % 2 == 1 || (!line.empty() && line.back() == '\'')) drop("'\\");
    if (std::regex_search(line, std::regex("<[A-Za-z-]+>"))) drop("<&");
    std::string word;
    do {
      word = Random(kAlnum, 10 + Below(15));
      for (size_t k = 0, marksIn = 1 + Below(2); k < marksIn; ++k)
        word[1 + Below(word.size() - 2)] = marks[Below(marks.size())];
    } while (std::none_of(word.begin(), word.end(), [](char c) { return std::isdigit(c); }) ||
             std::none_of(word.begin(), word.end(), [](char c) { return std::isalpha(c); }));
    return word;
  }

 private:
  std::string Random(const std::string& alphabet, size_t n) {
    std::string word;
    while (word.size() < n) word += alphabet[Below(alphabet.size())];
    return word;
  }
  size_t Below(size_t n) { return random_() % n; }
  std::mt19937 random_;
};

// The row's text with each {S:shape} and {T:shape} filled, the same placeholder the same
// secret, and the secrets made.
std::string Filled(const std::string& text, FreshSecrets& secrets, std::vector<std::string>& made) {
  static const std::regex kPlaceholder("\\{([ST]):([a-z0-9]+(:[0-9]+)?)\\}");
  std::map<std::string, std::string> values;
  std::string filled;
  size_t copied = 0;
  for (std::sregex_iterator at(text.begin(), text.end(), kPlaceholder), end; at != end; ++at) {
    const std::smatch& match = *at;
    filled += text.substr(copied, match.position() - copied);
    std::string& value = values[match.str()];
    if (value.empty()) {
      value = secrets.Make(match[2].str(), text.substr(0, match.position()));
      made.push_back(value);
    }
    filled += value;
    copied = match.position() + match.length();
  }
  return filled + text.substr(copied);
}

TEST(DiagnoseMaskFreshForms, MasksTheFormsOfAWriterWhoReadNoneOfTheMask) {
  const std::vector<FreshRow> rows = FreshRows("mask-forms-fresh.txt", false);
  ASSERT_GT(rows.size(), 150u);
  FreshSecrets secrets(4711);
  std::map<std::string, Tally> contexts;
  std::map<std::string, Tally> kinds;
  Tally common;
  std::vector<std::string> missed;
  for (const FreshRow& row : rows) {
    for (int turn = 0; turn < 5; ++turn) {
      std::vector<std::string> made;
      const std::string text = Filled(row.text, secrets, made);
      const std::string masked = Encoded(MaskText(Decoded(text)));
      const bool hidden = NoRunLeft(masked, made, 4);
      if (!row.common) continue;
      const std::string context = row.context.substr(0, row.context.find(':'));
      for (Tally* tally : {&contexts[context], &kinds[row.kind], &common}) {
        ++tally->variants;
        tally->masked += hidden ? 1 : 0;
      }
      if (!hidden) missed.push_back(row.id + " | " + row.context + " | " + masked);
    }
  }
  ReportTallies("fresh forms, context", contexts);
  ReportTallies("fresh forms, kind", kinds);
  ReportTallies("fresh forms", {{"common", common}});
  for (size_t i = 0; i < missed.size() && i < kShownPerText; ++i)
    std::printf("  in the clear: %s\n", missed[i].c_str());
  // A floor under what the mask reaches of forms no rule was written for; 1a4a682 masked 93.6 %.
  EXPECT_GE(static_cast<double>(common.masked), 0.95 * static_cast<double>(common.variants));
  // Prompts, wrapped lines and history stamps are the shell's grammar: none is left.
  for (const char* context : {"prompt", "wrapped", "history"})
    EXPECT_EQ(contexts[context].variants, contexts[context].masked) << context;
}

}  // namespace
