// The mask of what looks random, measured: random tokens planted where the support log takes
// them, and the text people read, which must stay as it is.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "DiagnoseMaskRandom.h"

namespace {

namespace fs = std::filesystem;

const char kSourceDir[] = VELMORA_TEST_SOURCE_DIR "/..";
const char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Bytes widened one by one: the rule looks at ASCII only, and every other character parts words.
std::wstring Widened(const std::string& bytes) {
  std::wstring wide;
  for (const unsigned char c : bytes) wide += static_cast<wchar_t>(c);
  return wide;
}

std::string Narrowed(const std::wstring& wide) {
  std::string narrow;
  for (const wchar_t c : wide) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

// A random word of the alphabet; mt19937's output is the same on every standard library, where
// the distributions' are not.
std::string RandomWord(std::mt19937& random, size_t length, const char* alphabet,
                       size_t alphabetSize) {
  std::string word;
  for (size_t i = 0; i < length; ++i) word += alphabet[random() % alphabetSize];
  return word;
}

struct Case {
  std::wstring text;
  std::wstring recorded;
};

TEST(DiagnoseMaskRandom, MasksWhatLooksRandomWhateverStandsBeforeIt) {
  const Case cases[] = {
      // No key names these; the word alone gives it away.
      {L"X=Rk9vYmFyQmF6UXV4MTIzNDU2Nzg5aGprbG1u", L"X=***"},
      {L"CI_DEPLOY=deploy:k7Qm2xPz9RtLw4VnB8cYe1", L"CI_DEPLOY=deploy:***"},
      {L"sv=2022-11-02&sp=r&sig=p4Xr7LqZ2mN9vB3kT8wY1cF6hJ0sD5gA", L"sv=2022-11-02&sp=r&sig=***"},
      {L"aws=wJalrXUtnFEMI/K7MDENG+bPxRfiCY8zQ3vKp2", L"aws=***"},
      {L"c2VjcmV0OnBhc3N3b3JkMTIzNDU2Nzg5MA==, then", L"***, then"},
      // A web token is masked whole by its own shape, before this rule sees its parts.
      {L"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
       L"SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
       L"***"},
      {L"step 4 wrote \"9fJ2kLmQ7xZpR3tVw8NbY5cH1\" to cache", L"step 4 wrote \"***\" to cache"},
      // Padding stands only at the end of a token.
      {L"k7Qm2xPz9RtLw4VnB8cYe1==d", L"***==d"},
      // What the shapes wrote is not judged again; a word one short of 20 stays.
      {L"password=k7Qm2xPz9RtLw4VnB8cYe1", L"password=***"},
      {L"ghp_k7Qm2xPz9RtLw4VnB8cYe1aB3dE5fG7hJ9kL", L"ghp_***"},
      {L"id k7Qm2xPz9RtLw4VnB8c", L"id k7Qm2xPz9RtLw4VnB8c"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

TEST(DiagnoseMaskRandom, LeavesWhatPeopleRead) {
  const wchar_t* const texts[] = {
      L"commit 4f2a9c1e8b7d6a5f4e3d2c1b0a9f8e7d6c5b4a39",
      L"sha256 E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855  a.tar.gz",
      L"550e8400-e29b-41d4-a716-446655440000 550E8400-E29B-41D4-A716-446655440000",
      L"/usr/lib/x86_64-linux-gnu/libQt5WebEngineCore.so.5.15.8",
      L"PATH=/usr/local/sbin:/usr/local/bin:/Library/Application Support/VMware/bin",
      L"/System/Library/Frameworks/CoreServices.framework/Versions/A/CoreServices",
      L"10.0.19041.3636-rc1+build20261216 v2.14.0-beta.3",
      L"GetAllMethodsInSecurityInterface LS_GetDefaultAppBundleIdByURLScheme",
      L"AntivirusImplSoftwinBitDefenderIsRTPEnabled",
      L"Aa1Aa1Aa1Aa1Aa1Aa1Aa1Aa1Aa1Aa1",
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 abcdefghijklmnopqrstuvwxyz0123456789",
      // Words of one case: a hash of 40 hexadecimal digits, constants, capitals run together.
      L"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709 NS_ENUM_AVAILABLE_MAC NS_AVAILABLE_IOS",
      L"CFBUNDLESHORTVERSIONSTRING MACOSXDEPLOYMENTTARGET NSAPPLICATIONSUPPORTDIRECTORY",
      L"SHA256WITHRSAENCRYPTION AAAAAAAAAAAAAAAAAAAAAAAA",
  };
  for (const wchar_t* text : texts) EXPECT_EQ(text, MaskRandomWords(text)) << Narrowed(text);
}

// Whether the token is masked in a variable's value, a line of the harness's output and a line
// of a log.
std::array<bool, 3> MaskedWherePlanted(const std::string& token) {
  const std::wstring wide = Widened(token);
  return {
      MaskVariable(L"X=" + wide) == L"X=***",
      RecordedBytes("step 3 of 7 wrote " + token + " to cache/objects\n") ==
          L"step 3 of 7 wrote *** to cache/objects\n",
      MaskText(L"2026-12-16 10:22:14 INFO worker 4 received " + wide + L" from queue main") ==
          L"2026-12-16 10:22:14 INFO worker 4 received *** from queue main",
  };
}

// Random tokens of the base64url alphabet, 20 to 64 characters, in a variable's value, a line of
// the harness's output and a line of a log: at least 99.5 % masked in each, the rest listed.
TEST(DiagnoseMaskRandom, MasksRandomTokensWhereverTheyArePlanted) {
  const size_t kTokens = 10000;
  std::mt19937 random(71);
  size_t missed[3] = {0, 0, 0};
  const char* const contexts[3] = {"value", "output line", "log line"};
  for (size_t i = 0; i < kTokens; ++i) {
    const std::string token = RandomWord(random, 20 + random() % 45, kBase64Url, 64);
    const std::array<bool, 3> masked = MaskedWherePlanted(token);
    for (int context = 0; context < 3; ++context) {
      if (masked[context]) continue;
      ++missed[context];
      std::printf("not masked in a %s: %s\n", contexts[context], token.c_str());
    }
  }
  for (int context = 0; context < 3; ++context) {
    std::printf("%s: %zu of %zu random tokens masked (%.2f %%)\n", contexts[context],
                kTokens - missed[context], kTokens,
                100.0 * (kTokens - missed[context]) / kTokens);
    EXPECT_LE(missed[context] * 1000, kTokens * 5) << contexts[context];
  }
}

// Base32 secrets of one-time passwords (capitals and the digits 2 to 7), of the lengths they are
// given in, planted as above: of 16 characters at least 94 % masked, of 26 98 %, of 32 and more
// 99 %.
TEST(DiagnoseMaskRandom, MasksBase32SecretsWhereverTheyArePlanted) {
  const size_t kSecrets = 2500;
  const char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::mt19937 random(32);
  for (const size_t length : {16, 26, 32, 52}) {
    size_t missed[3] = {0, 0, 0};
    for (size_t i = 0; i < kSecrets; ++i) {
      const std::array<bool, 3> masked =
          MaskedWherePlanted(RandomWord(random, length, kBase32, 32));
      for (int context = 0; context < 3; ++context) missed[context] += masked[context] ? 0 : 1;
    }
    for (int context = 0; context < 3; ++context) {
      std::printf("base32 of %zu, context %d: %zu of %zu masked (%.2f %%)\n", length, context,
                  kSecrets - missed[context], kSecrets,
                  100.0 * (kSecrets - missed[context]) / kSecrets);
      const size_t mostMissedPercent = length == 16 ? 6 : length < 32 ? 2 : 1;
      EXPECT_LE(missed[context] * 100, kSecrets * mostMissedPercent) << length;
    }
  }
}

// ---- the text people read ----

// Every entry's name and path under `root`, its folders' paths kept apart; links are not
// followed, and the walk stops after `most` entries.
void Walk(const char* root, size_t most, std::vector<std::wstring>& names,
          std::vector<std::wstring>& paths, std::vector<std::string>& folders) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  size_t seen = 0;
  for (; !error && it != fs::recursive_directory_iterator() && seen < most;
       it.increment(error), ++seen) {
    const fs::path& path = it->path();
    names.push_back(Widened(path.filename().string()));
    paths.push_back(Widened(path.string()));
    std::error_code kindError;
    if (it->is_directory(kindError) && !it->is_symlink(kindError)) folders.push_back(path.string());
  }
}

std::vector<std::wstring> LinesOf(const fs::path& file) {
  std::vector<std::wstring> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) lines.push_back(Widened(line));
  return lines;
}

bool IsIdentifierCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The identifiers of the project's own sources; the tests and fuzz seeds hold planted tokens.
std::set<std::string> SourceIdentifiers() {
  const size_t kMostFiles = 20000;
  std::set<std::string> identifiers;
  std::error_code error;
  fs::recursive_directory_iterator it(kSourceDir, fs::directory_options::none, error);
  size_t files = 0;
  for (; !error && it != fs::recursive_directory_iterator() && files < kMostFiles;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kindError;
    if (it->is_directory(kindError)) {
      if (name == "tests" || name == "fuzz" || name.rfind("build", 0) == 0 || name[0] == '.')
        it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    if (extension != ".cpp" && extension != ".h" && extension != ".c" && extension != ".mm")
      continue;
    ++files;
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (size_t at = 0; at < source.size();) {
      if (!IsIdentifierCharacter(source[at])) {
        ++at;
        continue;
      }
      const size_t start = at;
      while (at < source.size() && IsIdentifierCharacter(source[at])) ++at;
      if (source[start] < '0' || source[start] > '9')  // a number ("0x4787D832ULL") is none
        identifiers.insert(source.substr(start, at - start));
    }
  }
  return identifiers;
}

struct Kind {
  std::string name;
  std::vector<std::wstring> lines;
};

std::string Hex(std::mt19937& random, size_t length, bool upper) {
  return RandomWord(random, length, upper ? "0123456789ABCDEF" : "0123456789abcdef", 16);
}

std::vector<Kind> ReadableText() {
  std::vector<Kind> kinds;
  Kind docs{"README and docs/ lines", LinesOf(fs::path(kSourceDir) / "README.md")};
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(kSourceDir) / "docs", error)) {
    const std::vector<std::wstring> lines = LinesOf(entry.path());
    docs.lines.insert(docs.lines.end(), lines.begin(), lines.end());
  }
  kinds.push_back(docs);

  const size_t kMostEntries = 300000;
  Kind names{"names under /usr/lib and /usr/share/doc", {}};
  Kind paths{"paths under /usr/lib and /usr/share/doc", {}};
  std::vector<std::string> folders;
  for (const char* root : {"/usr/lib", "/usr/share/doc"})
    Walk(root, kMostEntries, names.lines, paths.lines, folders);
  kinds.push_back(names);
  kinds.push_back(paths);

  // Search paths of six folders each, as PATH, LD_LIBRARY_PATH or PYTHONPATH give them.
  Kind searchPaths{"PATH-like values", {}};
  for (size_t at = 0; at + 6 <= folders.size(); at += 6) {
    std::string value = "PATH=";
    for (size_t i = at; i < at + 6; ++i) value += folders[i] + (i + 1 < at + 6 ? ":" : "");
    searchPaths.lines.push_back(Widened(value));
  }
  kinds.push_back(searchPaths);

  std::mt19937 random(8);
  Kind hashes{"commit hashes and checksums", {}};
  Kind uuids{"UUIDs", {}};
  Kind versions{"version strings", {}};
  for (int i = 0; i < 2000; ++i) {
    hashes.lines.push_back(Widened("commit " + Hex(random, 40, false)));
    hashes.lines.push_back(Widened(Hex(random, 64, i % 2 == 1) + "  pelux-2.4.1.tar.gz"));
    uuids.lines.push_back(Widened(Hex(random, 8, i % 2 == 1) + "-" + Hex(random, 4, i % 2 == 1) +
                                  "-4" + Hex(random, 3, i % 2 == 1) + "-a" +
                                  Hex(random, 3, i % 2 == 1) + "-" + Hex(random, 12, i % 2 == 1)));
    const std::string n[4] = {std::to_string(random() % 30), std::to_string(random() % 100),
                              std::to_string(random() % 20000), std::to_string(random() % 1000)};
    const std::string forms[4] = {
        n[0] + "." + n[1] + "." + n[2],
        "v" + n[0] + "." + n[1] + "." + n[3] + "-rc" + n[3] + "+build" + n[2],
        n[0] + "." + n[1] + "." + n[3] + "-" + n[2] + "-generic",
        "1:" + n[0] + "." + n[1] + "~dfsg-" + n[3] + "ubuntu" + n[1] + "." + n[0],
    };
    versions.lines.push_back(Widened(forms[i % 4]));
  }
  kinds.push_back(hashes);
  kinds.push_back(uuids);
  kinds.push_back(versions);

  Kind identifiers{"identifiers of the project's sources", {}};
  for (const std::string& identifier : SourceIdentifiers())
    identifiers.lines.push_back(Widened(identifier));
  kinds.push_back(identifiers);
  return kinds;
}

// The line with every word that holds a small letter blanked: what the rule for words of one case
// alone sees.
std::wstring WordsOfOneCase(std::wstring line) {
  const auto inWord = [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'+' || c == L'/' || c == L'-' || c == L'_';
  };
  for (size_t at = 0; at < line.size();) {
    size_t end = at;
    bool lower = false;
    for (; end < line.size() && inWord(line[end]); ++end)
      lower = lower || (line[end] >= L'a' && line[end] <= L'z');
    if (lower) std::fill(line.begin() + at, line.begin() + end, L' ');
    at = end == at ? at + 1 : end;
  }
  return line;
}

// Of each kind of readable text at most 0.5 % of lines changed by the rule alone; what it
// changes is printed, to tell the kinds it takes for random.
TEST(DiagnoseMaskRandom, LeavesReadableTextAlmostWhole) {
  const size_t kShownPerKind = 30;
  for (const Kind& kind : ReadableText()) {
    ASSERT_GT(kind.lines.size(), 100u) << kind.name;
    size_t changed = 0;
    size_t oneCase = 0;  // changed by a word of one case (the base32 rule)
    for (const std::wstring& line : kind.lines) {
      if (MaskRandomWords(line) == line) continue;
      const std::wstring upper = WordsOfOneCase(line);
      if (MaskRandomWords(upper) != upper) ++oneCase;
      if (changed++ < kShownPerKind)
        std::printf("  changed (%s): %s\n", kind.name.c_str(), Narrowed(line).c_str());
    }
    std::printf("%s: %zu of %zu lines changed (%.3f %%), %zu by a word of one case (%.3f %%)\n",
                kind.name.c_str(), changed, kind.lines.size(), 100.0 * changed / kind.lines.size(),
                oneCase, 100.0 * oneCase / kind.lines.size());
    EXPECT_LE(changed * 1000, kind.lines.size() * 5) << kind.name;
  }
}

}  // namespace
