// Measuring the mask on whole texts and on lists of secrets: how many lines of a readable text
// it changed or lost, and whether a secret's value is gone from a line that holds it. Where the
// variable DIAGNOSE_MASK_MISSES names a folder, the lines behind each figure (at most 200 a
// list) and the figures themselves (summary.txt) are written there too.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DiagnoseMask.h"

namespace maskcorpus {

namespace fs = std::filesystem;

inline std::wstring Widened(const std::string& bytes) {
  return std::wstring(bytes.begin(), bytes.end());
}

inline std::string Narrowed(const std::wstring& wide) {
  std::string narrow;
  for (const wchar_t c : wide) narrow += c < 0x100 ? static_cast<char>(c) : '?';
  return narrow;
}

inline std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program by its path with `argv`, its standard output into `output`; whether it ended
// with status 0.
inline bool RunInto(const std::vector<std::string>& argv, const std::string& output) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0 || ::dup2(out, 1) != 1 || ::dup2(null, 2) != 2) ::_exit(122);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The folder shared/corpus/`name` beside the source tree (the texts nobody here wrote, each
// folder with its README), or an empty path when it is not there.
inline fs::path CorpusFolder(const char* name) {
  for (fs::path at = fs::absolute(VELMORA_TEST_SOURCE_DIR); at.has_relative_path();
       at = at.parent_path()) {
    if (fs::is_directory(at / "shared/corpus" / name)) return at / "shared/corpus" / name;
  }
  return fs::path();
}

// The files of `folder` with the extension `extension` (".log"), in name order.
inline std::vector<fs::path> FilesIn(const fs::path& folder, const char* extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// ---- where the lines behind a figure go ----

inline const char* MissesFolder() {
  const char* folder = std::getenv("DIAGNOSE_MASK_MISSES");
  return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

const size_t kListedLines = 200;

inline void WriteList(const std::string& name, const std::vector<std::string>& lines) {
  const char* folder = MissesFolder();
  if (folder == nullptr) return;
  std::ofstream out(fs::path(folder) / name, std::ios::trunc);
  for (size_t i = 0; i < lines.size() && i < kListedLines; ++i) out << lines[i] << "\n";
}

inline void Summarize(const std::string& line) {
  std::printf("%s\n", line.c_str());
  if (const char* folder = MissesFolder())
    std::ofstream(fs::path(folder) / "summary.txt", std::ios::app) << line << "\n";
}

// A file name's part made from a class's name: letters and digits, the rest "-".
inline std::string Slug(const std::string& name) {
  std::string slug;
  for (const char c : name) slug += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return slug;
}

// ---- readable text ----

// How many of a text's lines the mask changed, and how many it lost (merged into another).
struct Measure {
  size_t lines = 0;
  size_t changed = 0;
  size_t lost = 0;
  std::vector<std::string> examples;  // the input lines changed or lost
};

const size_t kShownPerText = 12;

inline void Add(Measure& measure, const std::wstring& text, const char* name, size_t& shown) {
  const std::vector<std::wstring> before = Lines(text);
  const std::vector<std::wstring> after = Lines(MaskText(text));
  measure.lines += before.size();
  if (after.size() != before.size()) {
    // The mask writes no line end and only takes them inside a masked run: each one taken is a
    // line lost, and the lines from the first that differ are counted as changed.
    measure.lost += before.size() - after.size();
    size_t same = 0;
    while (same < after.size() && before[same] == after[same]) ++same;
    measure.changed += before.size() - same;
    if (measure.examples.size() < kListedLines) measure.examples.push_back(Narrowed(before[same]));
    if (shown++ < kShownPerText)
      std::printf("  lost (%s): %s\n", name, Narrowed(before[same]).c_str());
    return;
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++measure.changed;
    if (measure.examples.size() < kListedLines) measure.examples.push_back(Narrowed(before[i]));
    if (shown++ < kShownPerText)
      std::printf("  changed (%s): %s\n     became: %s\n", name, Narrowed(before[i]).c_str(),
                  Narrowed(after[i]).c_str());
  }
}

inline void Report(const std::string& name, const Measure& measure) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: %zu of %zu lines changed (%.3f %%), %zu lost",
                name.c_str(), measure.changed, measure.lines,
                100.0 * measure.changed / std::max<size_t>(measure.lines, 1), measure.lost);
  Summarize(line);
  WriteList("readable-changed-" + Slug(name.substr(0, name.find(" ("))) + ".txt",
            measure.examples);
}

// ---- secrets in lists of forms ----

// A password as people make one: 12 to 16 letters and digits (two of each kind at least) and
// one mark inside it.
class Passwords {
 public:
  // `marks` are the punctuation a password may take one of.
  explicit Passwords(unsigned seed, std::string marks = "!#$%&*+-.?@_")
      : random_(seed), marks_(std::move(marks)) {}

  std::string Next() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char kDigits[] = "0123456789";
    const size_t length = 12 + Below(5);
    std::string word = {kLetters[Below(26)], kLetters[26 + Below(26)], kDigits[Below(10)],
                        kDigits[Below(10)]};
    while (word.size() < length - 1) {
      const size_t pick = Below(62);
      word += pick < 52 ? kLetters[pick] : kDigits[pick - 52];
    }
    std::shuffle(word.begin(), word.end(), random_);
    word.insert(1 + Below(word.size() - 1), 1, marks_[Below(marks_.size())]);
    return word;
  }

  // A FileVault recovery key: six groups of four capitals and digits.
  std::string RecoveryKey() {
    std::string key;
    for (int group = 0; group < 6; ++group) {
      if (group > 0) key += '-';
      for (int i = 0; i < 4; ++i) key += "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[Below(32)];
    }
    return key;
  }

  // An age identity: its prefix and 58 characters of its alphabet in capitals.
  std::string AgeIdentity() {
    std::string key = "AGE-SECRET-KEY-1";
    for (int i = 0; i < 58; ++i) key += "QPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L"[Below(32)];
    return key;
  }

 private:
  size_t Below(size_t n) { return random_() % n; }
  std::mt19937 random_;
  std::string marks_;
};

// Whether every one of `values` is gone from `masked`: no run of `length` of its characters is
// left (the value whole, when shorter).
inline bool NoRunLeft(const std::string& masked, const std::vector<std::string>& values, size_t length) {
  for (const std::string& value : values) {
    const size_t run = std::min<size_t>(length, value.size());
    for (size_t i = 0; i + run <= value.size(); ++i)
      if (masked.find(value.substr(i, run)) != std::string::npos) return false;
  }
  return true;
}

// Whether `value` is gone from `masked`: no run of five of its characters is left (a value cut
// at its mark and masked on one side only still counts as in the clear).
inline bool Hidden(const std::string& masked, const std::vector<std::string>& values) {
  return NoRunLeft(masked, values, 5);
}

inline std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      text += field[i];
      continue;
    }
    const char next = field[++i];
    text += next == 't' ? '\t' : next == 'n' ? '\n' : next;
  }
  return text;
}

// A list's row: the secrets a line gives, the line, and where its form was found.
struct Row {
  std::vector<std::string> values;
  std::string line;
  std::string origin;
};

// The rows of a list a generator wrote ("value<TAB>line<TAB>origin", "#" lines are comments).
inline std::vector<Row> ReadRows(const fs::path& path) {
  std::vector<Row> rows;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find('\t');
    const size_t second = line.find('\t', first + 1);
    if (first == std::string::npos) continue;
    rows.push_back({{Unescaped(line.substr(0, first))},
                    Unescaped(line.substr(first + 1, second - first - 1)),
                    second == std::string::npos ? "" : line.substr(second + 1)});
  }
  return rows;
}

// The forms of a catalog ("#" lines are comments, "\n" a line end), their placeholders filled
// from `passwords`.
inline std::vector<Row> CatalogRows(const fs::path& path, Passwords& passwords) {
  std::vector<Row> rows;
  std::istringstream in(ReadAll(path));
  for (std::string form; std::getline(in, form);) {
    if (form.empty() || form[0] == '#') continue;
    std::string line = Unescaped(form);
    std::vector<std::string> secrets;
    // An age identity's prefix says what it is and may stay; the rest is the secret.
    const std::string identity = passwords.AgeIdentity();
    const struct {
      const char* mark;
      std::string value;
      std::string secret;
    } fills[] = {{"{P}", passwords.Next(), ""},
                 {"{Q}", passwords.Next(), ""},
                 {"{R}", passwords.RecoveryKey(), ""},
                 {"{A}", identity, identity.substr(identity.find('1') + 1)}};
    for (const auto& fill : fills) {
      bool used = false;
      for (size_t at; (at = line.find(fill.mark)) != std::string::npos; used = true)
        line.replace(at, 3, fill.value);
      if (used) secrets.push_back(fill.secret.empty() ? fill.value : fill.secret);
    }
    rows.push_back({secrets, line, form});
  }
  return rows;
}

}  // namespace maskcorpus
