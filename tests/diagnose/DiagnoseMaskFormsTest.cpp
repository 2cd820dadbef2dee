// The mask measured on secrets written as others write them, in lists it was not made from:
// the options the installed manual pages describe as taking a password, the directives named
// like secrets in the example configuration files packages ship (both lists made by a script
// in tools/ and kept here, so that a machine without those pages and files measures the same),
// and a catalog of the forms a Mac's administration and developer tools document, a part of it
// kept apart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MaskCorpus.h"

namespace {

using namespace maskcorpus;

const std::string kData = VELMORA_TEST_SOURCE_DIR "/diagnose/data/";

struct Share {
  size_t rows = 0;
  size_t masked = 0;
  std::vector<std::string> missed;
};

Share Measured(const std::vector<Row>& rows) {
  Share share;
  for (const Row& row : rows) {
    ++share.rows;
    const std::string masked = Narrowed(MaskText(Widened(row.line)));
    if (Hidden(masked, row.values)) {
      ++share.masked;
      continue;
    }
    share.missed.push_back(row.line.find('\n') == std::string::npos ? row.line : row.origin);
  }
  return share;
}

// Prints the share, and lists what stayed in the clear where the misses are asked for (unless
// the list is kept apart).
void Report(const std::string& source, const Share& share, bool listed) {
  char line[256];
  std::snprintf(line, sizeof line, "%s: %zu of %zu masked (%.1f %%)", source.c_str(),
                share.masked, share.rows, 100.0 * share.masked / std::max<size_t>(share.rows, 1));
  Summarize(line);
  for (size_t i = 0; i < share.missed.size() && i < kShownPerText; ++i)
    std::printf("  in the clear: %s\n", share.missed[i].c_str());
  if (listed) WriteList("forms-missed-" + source + ".txt", share.missed);
}

TEST(DiagnoseMaskForms, MasksTheSecretOptionsOfTheManPages) {
  const std::vector<Row> rows = ReadRows(kData + "manpage-secret-options.txt");
  ASSERT_GT(rows.size(), 40u);
  const Share share = Measured(rows);
  Report("manpages", share, true);
  EXPECT_GE(share.masked * 100, share.rows * 95);
}

TEST(DiagnoseMaskForms, MasksTheSecretDirectivesOfShippedConfigurations) {
  const std::vector<Row> rows = ReadRows(kData + "config-secret-directives.txt");
  ASSERT_GT(rows.size(), 30u);
  const Share share = Measured(rows);
  Report("configs", share, true);
  EXPECT_GE(share.masked * 100, share.rows * 95);
}

// Every form, the held-back ones too; the variables, the harness's output and a framework log
// are measured on the same catalog by DiagnoseProgram.WritesNoSecretOfTheToolsCatalog.
TEST(DiagnoseMaskForms, MasksEveryFormOfTheToolsCatalog) {
  Passwords passwords(82);
  const std::vector<Row> shown = CatalogRows(kData + "mask-form-catalog.txt", passwords);
  const std::vector<Row> held = CatalogRows(kData + "mask-form-catalog-held.txt", passwords);
  ASSERT_GE(shown.size() + held.size(), 150u);
  const Share shownShare = Measured(shown);
  const Share heldShare = Measured(held);
  Report("catalog", shownShare, true);
  Report("catalog-held", heldShare, false);
  EXPECT_EQ(shownShare.rows, shownShare.masked);
  EXPECT_EQ(heldShare.rows, heldShare.masked);
}

// The measure itself: a value is in the clear while five of its characters stand together, and
// every placeholder of a form is filled and checked.
TEST(DiagnoseMaskForms, CountsAValueAsHiddenOnlyWhenNoRunOfItStays) {
  EXPECT_TRUE(Hidden("-p *** -u me", {"Xk4!mQ9rTz2w"}));
  EXPECT_FALSE(Hidden("-p ***!mQ9rTz2w", {"Xk4!mQ9rTz2w"}));
  EXPECT_FALSE(Hidden("-p *** -o Xk4!m", {"a1b2c3d4e5f6", "Xk4!mQ9rTz2w"}));
  Passwords passwords(1);
  for (int i = 0; i < 200; ++i) {
    const std::string word = passwords.Next();
    EXPECT_GE(word.size(), 12u);
    EXPECT_LE(word.size(), 16u);
    EXPECT_EQ(1, std::count_if(word.begin(), word.end(), [](char c) { return !std::isalnum(c); }))
        << word;
  }
  const fs::path folder = fs::temp_directory_path() / ("catalog-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "forms") << "# note\nx -o {P} -n {Q}\\n{P}\n{A}\n";
  const std::vector<Row> rows = CatalogRows(folder / "forms", passwords);
  fs::remove_all(folder);
  ASSERT_EQ(2u, rows.size());
  ASSERT_EQ(2u, rows[0].values.size());
  EXPECT_EQ("x -o " + rows[0].values[0] + " -n " + rows[0].values[1] + "\n" + rows[0].values[0],
            rows[0].line);
  EXPECT_EQ(58u, rows[1].values.at(0).size());
  EXPECT_EQ(0u, rows[1].line.find("AGE-SECRET-KEY-1" + rows[1].values[0]));
}

// A password's punctuation must not end its reading: every form of the shared catalog, its
// passwords each holding one of the ASCII marks, is masked. A mark the form's own writing
// cannot hold as it stands is left out: its quote inside that quoting, '<' in XML
// (written "&lt;"), ':' in a line of fields parted by ':' (written "\:").
TEST(DiagnoseMaskForms, MasksEveryFormWhateverMarkItsPasswordHolds) {
  const std::string marks = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  for (const char mark : marks) {
    Passwords passwords(1000 + static_cast<unsigned char>(mark), std::string(1, mark));
    for (int round = 0; round < 6; ++round) {
      for (const Row& row : CatalogRows(kData + "mask-form-catalog.txt", passwords)) {
        const std::string& form = row.origin;
        const bool xml = form.find("</") != std::string::npos || form.find("/>") != std::string::npos;
        if ((std::strchr("\"'", mark) != nullptr && form.find(mark) != std::string::npos) ||
            (mark == '<' && xml) ||
            (mark == ':' && form.find(' ') == std::string::npos))
          continue;
        const std::string masked = Narrowed(MaskText(Widened(row.line)));
        EXPECT_TRUE(Hidden(masked, row.values)) << row.line << "\n" << masked;
      }
    }
  }
}

}  // namespace
