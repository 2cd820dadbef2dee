// The readers' quick looks: a reader passes a line at one look when nothing on it could begin
// what it masks or keeps, and the gate hands a reader only the lines holding its triggers. Each
// look is written apart from the rules it stands for, so a rule that learns a new form without
// its look learning it too would pass that form's lines unread. Every text here is masked twice,
// as the mask masks it and with every reader reading every line, and the two must agree: the
// tests' own data, the credential forms' lines, the edges of a look (a line's start and end, a
// blank beyond ASCII, a lone '\r', the text's last line), and the texts beside the clone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "DiagnoseRecord.h"
#include "MaskCorpus.h"

namespace {

using namespace maskcorpus;

// The first line where the two readings of `text` differ, with both; empty when they agree.
std::string Difference(const std::wstring& text) {
  const std::wstring quick = MaskText(text);
  const std::wstring every = MaskTextReadingEveryLine(text);
  if (quick == every) return std::string();
  size_t at = 0;
  while (at < quick.size() && at < every.size() && quick[at] == every[at]) ++at;
  const size_t line = every.rfind(L'\n', at == 0 ? 0 : at - 1);
  const size_t from = line == std::wstring::npos ? 0 : line + 1;
  const auto lineOf = [from](const std::wstring& masked) {
    const size_t end = masked.find(L'\n', from);
    return Narrowed(masked.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from));
  };
  return "quick looks: " + lineOf(quick) + "\nevery line:  " + lineOf(every);
}

// `bytes` in the pieces the record masks, each compared.
void ExpectSameInPieces(const std::string& bytes, const std::string& name) {
  for (size_t at = 0; at < bytes.size(); at += RecordedPieces::kPieceBytes) {
    const std::string difference = Difference(DecodedBytes(bytes.substr(at, RecordedPieces::kPieceBytes)));
    EXPECT_TRUE(difference.empty()) << name << " at byte " << at << "\n" << difference;
  }
}

TEST(DiagnoseMaskQuickLooks, PassNoLineAReaderFindsSomethingOn) {
  // Edges of the looks: where a line begins and ends, what stands for a blank, and forms of
  // every reader behind a look.
  const std::vector<std::wstring> edges = {
      L"mysql -u root -pS3cret!x db",
      L"\u00a0mysql\u00a0-u\u00a0root\u00a0-pS3cret!x",
      L"x\rmysql -u root -pS3cret!x",
      L"ok\n\n  curl --user me:S3cret!x https://example.com",
      L"echo 'S3cret!x' | docker login -u me --password-stdin",
      L"expect \"Password:\"\r\nsend \"S3cret!x\\r\"\r\n",
      L"password S3cret!x",
      L"machine example.com login me password S3cret!x",
      L"Authorization: Bearer abcdefghijklmnopqrstuvwxyz012345",
      L"connect(\"db\", password=\"S3cret!x\")",
      L"Password for 'https://me@git.example': S3cret!x",
      L"$ security find-generic-password -w -s svc\nS3cretValue42x\n$ ls",
      L"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE KEY-----",
      L"host:5432:db:me:S3cret!x",
      L"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl me@mbp",
  };
  for (const std::wstring& edge : edges) {
    SCOPED_TRACE(Narrowed(edge));
    EXPECT_EQ(std::string(), Difference(edge));
    EXPECT_EQ(std::string(), Difference(L"lead line\n" + edge));
    EXPECT_EQ(std::string(), Difference(edge + L"\ntrail line"));
  }
  const fs::path data = fs::path(VELMORA_TEST_SOURCE_DIR) / "diagnose/data";
  for (const fs::path& file : FilesIn(data, ".txt")) ExpectSameInPieces(ReadAll(file), file.filename().string());
}

// The texts nobody here wrote, as far as they are beside the clone.
TEST(DiagnoseMaskQuickLooks, PassNoLineOfTheCorpusAReaderFindsSomethingOn) {
  size_t read = 0;
  for (const char* folder : {"real-texts", "real-texts/set2", "real-logs"}) {
    const fs::path path = CorpusFolder(folder);
    if (path.empty()) continue;
    for (const char* extension : {".txt", ".log"}) {
      for (const fs::path& file : FilesIn(path, extension)) {
        ExpectSameInPieces(ReadAll(file), file.filename().string());
        ++read;
      }
    }
  }
  if (read == 0) GTEST_SKIP() << "no shared/corpus beside the source tree";
}

}  // namespace
