// docs/exclusions.md held to the program: each example list run through purgona -i over the
// demo's products, and each error of its table brought about, its message and exit statuses
// compared.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DocPages.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"

namespace {

using docpages::Unquoted;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProducts;
using uninstallertest::InstallProgram;
using uninstallertest::RunProgram;
using uninstallertest::ScriptRuns;

const char kProgram[] = "/opt/purgona/purgona";

// The page's "\n" and "\xHH" written in a cell, as the line end and the byte they stand for.
std::string LineEnds(const std::string& text) {
  std::string bytes;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\\n") == 0) {
      bytes += '\n';
      ++at;
    } else if (text.compare(at, 2, "\\x") == 0 && at + 4 <= text.size()) {
      bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
      at += 3;
    } else {
      bytes += text[at];
    }
  }
  return bytes;
}

// How many records the listing holds of the product "<name> <version>", and how many of them
// say it is excluded.
std::pair<int, int> Marked(const std::string& listing, const std::string& product) {
  const std::string::size_type space = product.rfind(' ');
  const std::string name = "Name: " + product.substr(0, space) + "\n";
  const std::string version = "Detected Version: " + product.substr(space + 1) + "\n";
  int records = 0;
  int excluded = 0;
  for (std::string::size_type at = listing.find(name); at != std::string::npos; at = listing.find(name, at + 1)) {
    const std::string record = listing.substr(at, listing.find("\n\n", at) - at);
    if (record.find(version) == std::string::npos) continue;
    ++records;
    if (record.find("TobeExcluded: Yes") != std::string::npos) ++excluded;
  }
  return {records, excluded};
}

TEST(ExclusionDocument, EachExampleProtectsWhatThePageSays) {
  const auto rows = docpages::TableRows(docpages::Section("exclusions.md", "## Examples"));
  ASSERT_FALSE(rows.empty());
  RunInSandbox([&rows] {
    InstallProducts({8001, 11000, 23000});
    InstallProgram("/opt/purgona");
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 3u);
      SCOPED_TRACE(row[0]);
      WriteFile("/opt/purgona/rules.txt", Unquoted(row[0]) + "\n");
      std::string out;
      EXPECT_EQ(RunProgram({kProgram, "-x", "rules.txt", "-i"}, out), 0) << out;
      for (const bool protects : {true, false}) {
        for (const std::string& product : docpages::Split(row[protects ? 1 : 2], ", ")) {
          if (product.empty()) continue;  // an empty cell
          const std::pair<int, int> marked = Marked(out, product);
          EXPECT_GT(marked.first, 0) << product << " not listed\n" << out;
          EXPECT_EQ(marked.second, protects ? marked.first : 0) << product << "\n" << out;
        }
      }
    }
  });
}

TEST(ExclusionDocument, EachRuleNamingNoProductAsThePageSays) {
  const auto rows = docpages::TableRows(docpages::Section("exclusions.md", "## A rule that names no product"));
  ASSERT_FALSE(rows.empty());
  RunInSandbox([&rows] {
    InstallProducts({8001, 11000, 23000});
    InstallProgram("/opt/purgona");
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 2u);
      SCOPED_TRACE(row[0]);
      const std::string line = Unquoted(row[0]);
      WriteFile("/opt/purgona/rules.txt", line + "\n");
      std::string out;
      EXPECT_EQ(RunProgram({kProgram, "-x", "rules.txt", "-i"}, out), 0) << out;
      const bool named = out.find("line 1: " + line + " names no product in the tables; it protects nothing\n") !=
                         std::string::npos;
      EXPECT_EQ(named, row[1] == "yes") << out;
      EXPECT_EQ(named, out.find("names no product") != std::string::npos) << out;
    }
  });
}

TEST(ExclusionDocument, EachErrorAsThePageSays) {
  const auto rows = docpages::TableRows(docpages::Section("exclusions.md", "## Errors"));
  ASSERT_FALSE(rows.empty());
  RunInSandbox([&rows] {
    InstallProducts({8001, 11000, 23000});
    InstallProgram("/opt/purgona");
    testsupport::MakeDirs("/var/lists");
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      ASSERT_EQ(row.size(), 4u);
      SCOPED_TRACE(row[0]);
      // An absolute path, used as given.
      const std::string path = "/var/lists/list" + std::to_string(i);
      if (row[0] == "(a folder)") {
        testsupport::MakeDirs(path);
      } else if (row[0] == "(a pipe)") {
        ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
      } else if (row[0] == "(another user's list)") {
        WriteFile(path, "{Sophos}{Anti-Virus}{8}\n");
        ASSERT_EQ(0, ::chown(path.c_str(), 501, 501));
      } else if (row[0] == "(a link to root's file)") {
        WriteFile("/root/secret.txt", "{Sophos}{Anti-Virus}{8}\nsecret\n", 0600);
        ASSERT_EQ(0, ::symlink("/root/secret.txt", path.c_str()));
      } else if (row[0] == "(a second name of root's file)") {
        WriteFile("/root/second.txt", "{Sophos}{Anti-Virus}{8}\nsecret\n", 0600);
        ASSERT_EQ(0, ::link("/root/second.txt", path.c_str()));
      } else if (row[0] != "(nothing)") {
        WriteFile(path, LineEnds(Unquoted(row[0])));
      }
      std::string message = Unquoted(row[1]);
      for (size_t at = message.find("<path>"); at != std::string::npos; at = message.find("<path>", at))
        message.replace(at, 6, path);
      for (const size_t column : {2, 3}) {
        const std::string action = column == 2 ? "-i" : "-u";
        SCOPED_TRACE(action);
        std::string out;
        EXPECT_EQ(RunProgram({kProgram, "-x", path, action}, out), std::atoi(Unquoted(row[column]).c_str())) << out;
        EXPECT_NE(out.find(message + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Operation succeded!"), std::string::npos) << out;
      }
    }
    EXPECT_TRUE(ScriptRuns().empty());
  });
}

}  // namespace
