// The mask measured on texts nobody here wrote, kept beside the project's clone and read from
// there (shared/corpus, each folder with its README): two sets of real texts (nineteen classes
// and twenty-three), whose lines CREDENTIALS.tsv names must be masked and whose every other line
// must come through; the real logs of sixteen systems, of which no line may change; the
// generated Mac texts of fifty-eight classes; and the look-alike lines of the credential forms,
// none of which holds a secret. Each is measured in the log's channels: a
// recorded file or harness output (read in pieces, decoded, masked and escaped) and variables.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "DiagnoseRecord.h"
#include "MaskCorpus.h"

namespace {

using namespace maskcorpus;

// A text's lines without the empty one after its last line end.
std::vector<std::wstring> TextLines(const std::wstring& text) {
  std::vector<std::wstring> lines = Lines(text);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The recorded line read back: the record's mark in front of a line that reads as one of its
// own taken away, and its escapes read ("\\" a backslash, "\xHH", "\uHHHH", any other "\"
// itself).
std::wstring Unescaped(std::wstring line) {
  const std::wstring mark = kRecordedLineMark;
  if (line.compare(0, mark.size(), mark) == 0) line.erase(0, mark.size());
  std::wstring plain;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != L'\\' || i + 1 == line.size()) {
      plain += line[i];
      continue;
    }
    const wchar_t next = line[i + 1];
    const size_t digits = next == L'x' ? 2 : next == L'u' ? 4 : 0;
    if (digits > 0 && i + 2 + digits <= line.size()) {
      plain += static_cast<wchar_t>(std::wcstoul(line.substr(i + 2, digits).c_str(), nullptr, 16));
      i += 1 + digits;
    } else if (next == L'\\') {
      plain += next;
      ++i;
    } else {
      plain += line[i];
    }
  }
  return plain;
}

// What the record's channels make of a text's lines: the file's (and the harness output's)
// pieces, and each line given as a variable of its own.
struct ChannelMeasure {
  Measure pieces;
  Measure variables;
};

// Compares a text's lines with those recorded, as `measure` counts them; the lines `secret`
// names (their index) are to be changed, and are counted in `secretsLeft` when they are not.
void Compare(const std::vector<std::wstring>& original, const std::vector<std::wstring>& recorded,
             const std::set<size_t>& secret, const std::string& name, Measure& measure,
             size_t& secretsLeft, size_t& shown) {
  measure.lines += original.size();
  if (recorded.size() != original.size()) {
    measure.lost += original.size() > recorded.size() ? original.size() - recorded.size() : 0;
    measure.changed += original.size();
    return;
  }
  for (size_t i = 0; i < original.size(); ++i) {
    const bool same = recorded[i] == original[i] || Unescaped(recorded[i]) == original[i];
    if (secret.count(i) != 0) {
      secretsLeft += same ? 1 : 0;
      // Its number only: the line itself is a credential, even where a fake stands in for it.
      if (same) std::printf("  credential left whole (%s): line %zu\n", name.c_str(), i + 1);
      continue;
    }
    if (same) continue;
    ++measure.changed;
    if (measure.examples.size() < kListedLines) measure.examples.push_back(Narrowed(original[i]));
    if (shown++ < kShownPerText)
      std::printf("  changed (%s): %s\n     became: %s\n", name.c_str(), Narrowed(original[i]).c_str(),
                  Narrowed(recorded[i]).c_str());
  }
}

// Records `bytes` as a file is recorded, in pieces of the record's size, and returns the text.
std::wstring RecordedInPieces(const std::string& bytes) {
  std::wstring recorded;
  RecordedPieces pieces([&recorded](const std::wstring& text) {
    recorded += text;
    return true;
  });
  pieces.Add(bytes.data(), bytes.size());
  pieces.Finish();
  return recorded;
}

// Every line, one in `every` of them given as a variable ("TEXT_<n>=<line>"), and the whole
// text in pieces; `every` 0: the whole text one variable.
ChannelMeasure MeasureChannels(const std::string& bytes, const std::set<size_t>& secret,
                               const std::string& name, size_t every, size_t& secretsLeft) {
  ChannelMeasure measure;
  size_t shown = 0;
  const std::vector<std::wstring> original = TextLines(DecodedBytes(bytes));
  Compare(original, TextLines(RecordedInPieces(bytes)), secret, name, measure.pieces, secretsLeft,
          shown);
  std::vector<std::wstring> sample;
  std::vector<std::wstring> recorded;
  std::set<size_t> sampleSecret;
  size_t ignored = 0;
  if (every == 0) {
    const std::wstring whole = DecodedBytes(bytes);
    const std::wstring variable = MaskVariable(L"TEXT=" + whole);
    Compare(TextLines(whole), TextLines(variable.substr(5)), secret, name + " as a variable",
            measure.variables, ignored, shown);
    return measure;
  }
  for (size_t i = 0; i < original.size(); i += every) {
    if (secret.count(i) != 0) sampleSecret.insert(sample.size());
    const std::wstring prefix = L"TEXT_" + std::to_wstring(i) + L"=";
    sample.push_back(original[i]);
    std::wstring variable = MaskVariable(prefix + original[i]);
    recorded.push_back(variable.compare(0, prefix.size(), prefix) == 0 ? variable.substr(prefix.size())
                                                                        : variable);
  }
  Compare(sample, recorded, sampleSecret, name + " as variables", measure.variables, ignored, shown);
  return measure;
}

bool AtMost(const Measure& measure, double share) {
  return measure.changed <= share * static_cast<double>(measure.lines);
}

// The credential lines of a set of real texts: class, 0-based lines (CREDENTIALS.tsv).
std::map<std::string, std::set<size_t>> CredentialLines(const fs::path& folder) {
  std::map<std::string, std::set<size_t>> credentials;
  std::istringstream list(ReadAll(folder / "CREDENTIALS.tsv"));
  std::string row;
  std::getline(list, row);  // its heading
  while (std::getline(list, row)) {
    const size_t tab = row.find('\t');
    if (tab == std::string::npos) continue;
    credentials[row.substr(0, tab)].insert(std::stoul(row.substr(tab + 1)) - 1);
  }
  return credentials;
}

// A set of real texts (`classes` of them in `folder`): each line its CREDENTIALS.tsv names
// masked, at most one other line in 200 changed in each channel, none lost.
void MeasureRealTexts(const fs::path& folder, size_t classes, const std::string& set) {
  std::map<std::string, std::set<size_t>> credentials = CredentialLines(folder);
  const std::vector<fs::path> texts = FilesIn(folder, ".txt");
  ASSERT_EQ(classes, texts.size()) << folder;
  for (const fs::path& text : texts) {
    const std::string name = set + text.stem().string();
    SCOPED_TRACE(name);
    size_t secretsLeft = 0;
    const ChannelMeasure measure = MeasureChannels(ReadAll(text), credentials[text.stem().string()],
                                                   "real texts " + name, 7, secretsLeft);
    Report("real texts " + name + " (file, output)", measure.pieces);
    Report("real texts " + name + " (variables)", measure.variables);
    Summarize("real texts " + name + ": " + std::to_string(secretsLeft) + " of " +
              std::to_string(credentials[text.stem().string()].size()) + " credential lines left whole");
    EXPECT_EQ(0u, secretsLeft) << "lines of CREDENTIALS.tsv left whole";
    EXPECT_EQ(0u, measure.pieces.lost);
    EXPECT_TRUE(AtMost(measure.pieces, 0.005)) << measure.pieces.changed;
    EXPECT_TRUE(AtMost(measure.variables, 0.005)) << measure.variables.changed;
  }
}

TEST(DiagnoseMaskCorpus, KeepsTheRealTextsAndMasksTheirCredentials) {
  const fs::path folder = CorpusFolder("real-texts");
  if (folder.empty()) GTEST_SKIP() << "no shared/corpus/real-texts beside the source tree";
  MeasureRealTexts(folder, 19, "");
}

TEST(DiagnoseMaskCorpus, KeepsTheSecondSetOfRealTextsAndMasksTheirCredentials) {
  const fs::path folder = CorpusFolder("real-texts");
  if (folder.empty() || !fs::is_directory(folder / "set2"))
    GTEST_SKIP() << "no shared/corpus/real-texts/set2 beside the source tree";
  MeasureRealTexts(folder / "set2", 23, "set2 ");
}

// The generated Mac texts, written by their generator into a folder of the build's (or read
// from the folder DIAGNOSE_MASK_GENERATED names): at most one line in 100 of a class changed in
// each channel, none lost. A variable holding one line of a certificate has nothing around it
// to say it is public, so the certificates' class is held to that bound in files only.
TEST(DiagnoseMaskCorpus, KeepsTheGeneratedMacTexts) {
  const fs::path generator = CorpusFolder("generated-texts");
  if (generator.empty()) GTEST_SKIP() << "no shared/corpus/generated-texts beside the source tree";
  fs::path folder;
  if (const char* given = std::getenv("DIAGNOSE_MASK_GENERATED")) {
    folder = given;
  } else {
    folder = fs::temp_directory_path() / ("diagnose-generated-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    if (!RunInto({"/usr/bin/python3", (generator / "gen13.py").string(), folder.string()},
                 (folder / "generator.out").string()))
      GTEST_SKIP() << "the generator did not run";
  }
  const std::vector<fs::path> texts = FilesIn(folder, ".txt");
  ASSERT_EQ(58u, texts.size()) << folder;
  for (const fs::path& text : texts) {
    const std::string name = text.stem().string();
    SCOPED_TRACE(name);
    size_t secretsLeft = 0;
    const ChannelMeasure measure = MeasureChannels(ReadAll(text), {}, "generated " + name, 7, secretsLeft);
    Report("generated " + name + " (file, output)", measure.pieces);
    Report("generated " + name + " (variables)", measure.variables);
    EXPECT_EQ(0u, measure.pieces.lost);
    EXPECT_TRUE(AtMost(measure.pieces, 0.01)) << measure.pieces.changed;
    if (name != "findcert-pem") {
      EXPECT_TRUE(AtMost(measure.variables, 0.01)) << measure.variables.changed;
    }
  }
  if (std::getenv("DIAGNOSE_MASK_GENERATED") == nullptr) fs::remove_all(folder);
}

// The real logs: no line changed in any channel.
TEST(DiagnoseMaskCorpus, ChangesNoLineOfTheRealLogs) {
  const fs::path folder = CorpusFolder("real-logs");
  if (folder.empty()) GTEST_SKIP() << "no shared/corpus/real-logs beside the source tree";
  const std::vector<fs::path> logs = FilesIn(folder, ".log");
  ASSERT_FALSE(logs.empty()) << folder;
  for (const fs::path& log : logs) {
    const std::string name = log.filename().string();
    SCOPED_TRACE(name);
    size_t secretsLeft = 0;
    const ChannelMeasure measure = MeasureChannels(ReadAll(log), {}, "real log " + name, 3, secretsLeft);
    Report("real log " + name + " (file, output)", measure.pieces);
    Report("real log " + name + " (variables)", measure.variables);
    EXPECT_EQ(0u, measure.pieces.lost);
    EXPECT_EQ(0u, measure.pieces.changed);
    EXPECT_EQ(0u, measure.variables.changed);
  }
}

// Python's string literal as the credential forms write their rows: quotes, and the escapes
// "\n", "\t", "\\", "\"" and "\'".
std::string PythonString(const std::string& source, size_t& at) {
  const char quote = source[at++];
  std::string text;
  for (; at < source.size() && source[at] != quote; ++at) {
    if (source[at] != '\\' || at + 1 == source.size()) {
      text += source[at];
      continue;
    }
    const char next = source[++at];
    text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  ++at;
  return text;
}

// The look-alike lines of a list of credential forms (`source`'s list L, rows whose text is
// their second field).
std::vector<std::string> LookAlikes(const std::string& source) {
  std::vector<std::string> lookAlikes;
  const size_t list = source.find("\nL = [");
  if (list == std::string::npos) return lookAlikes;
  const size_t listEnd = source.find("\n]", list);
  for (size_t at = source.find("\n('L", list); at != std::string::npos && at < listEnd;
       at = source.find("\n('L", at + 1)) {
    size_t text = source.find(", ", at) + 2;
    lookAlikes.push_back(PythonString(source, text));
  }
  return lookAlikes;
}

// The look-alike lines of the credential forms (setC.py's and setE.py's lists L): none changed,
// in any channel.
TEST(DiagnoseMaskCorpus, ChangesNoLookAlikeOfTheCredentialForms) {
  const fs::path folder = CorpusFolder("credential-forms");
  if (folder.empty()) GTEST_SKIP() << "no shared/corpus/credential-forms beside the source tree";
  for (const auto& [file, count] : {std::pair<const char*, size_t>{"setC.py", 48}, {"setE.py", 72}}) {
    const std::vector<std::string> lookAlikes = LookAlikes(ReadAll(folder / file));
    ASSERT_EQ(count, lookAlikes.size()) << file;
    size_t changed = 0;
    for (const std::string& line : lookAlikes) {
      size_t secretsLeft = 0;
      const ChannelMeasure measure = MeasureChannels(line + "\n", {}, "look-alike", 0, secretsLeft);
      const bool same = measure.pieces.changed == 0 && measure.variables.changed == 0;
      changed += same ? 0 : 1;
      EXPECT_TRUE(same) << file << ": " << line;
    }
    Summarize(std::string("credential forms' look-alikes of ") + file + ": " + std::to_string(changed) +
              " of " + std::to_string(lookAlikes.size()) + " changed");
  }
}

}  // namespace
