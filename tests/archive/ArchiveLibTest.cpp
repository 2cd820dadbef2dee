#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveLib.h"
#include "CryptoDES.h"
#include "ErrorInfo.h"
#include "PeluxTypes.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "VelmoraBuildSecrets.h"
#include "ZipFixtures.h"

using namespace archivetest;

using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

const std::wstring kFixture = L"" ARCHIVE_FIXTURE;

std::wstring Widen(const std::string& path) { return std::wstring(path.begin(), path.end()); }

// The number of "file : line" positions in an error trail's text.
size_t PositionsIn(const std::wstring& trail) {
  size_t count = 0;
  for (size_t at = trail.find(L"ArchiveLib.cpp : "); at != std::wstring::npos;
       at = trail.find(L"ArchiveLib.cpp : ", at + 1))
    ++count;
  return count;
}

// Writes the 32-bit little-endian value at `offset`.
void Patch32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(ArchiveLib, ToolArchivesReadBackAsText) {
  CArchiveLib archive(kFixture);
  std::wstring text;
  ASSERT_EQ(0, archive.ExtractTextCompressedAndEncrypted(L"greeting.txt", text, L""));
  EXPECT_EQ(L"Gr\u00fc\u00dfe \u2713", text);
  ASSERT_EQ(0, archive.ExtractTextCompressedAndEncrypted(L"Tables_Mac.XML", text, L""));
  EXPECT_NE(std::wstring::npos, text.find(L"Name=\"Probe \u00c4\""));
  ASSERT_EQ(0, archive.ExtractTextCompressedAndEncrypted(L"version", text, L""));
  EXPECT_EQ(L"3.6.7336.2\n", text);
  ASSERT_EQ(0, archive.ExtractTextCompressedAndEncrypted(L"empty.txt", text, L""));
  EXPECT_EQ(L"", text);
}

TEST(ArchiveLib, FailuresLeaveTheTextAlone) {
  TempFolder dir;
  CryptoDES des;
  std::string tooShortStream;
  des.Crypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, "abc", tooShortStream);
  WriteZip(dir / "mixed.zip",
           {{"plain.txt", "just text"},
            {"badpad", std::string("DES_ENCRYPTED_DAT\x09", 18) + "12345678"},
            {"short", tooShortStream}});
  const struct {
    std::wstring archive;
    const wchar_t* entry;
    int expected;
  } cases[] = {
      {kFixture, L"missing.txt", -1},
      {Widen(dir / "missing.dat"), L"greeting.txt", -1},
      {Widen(dir / "mixed.zip"), L"plain.txt", -40},
      {Widen(dir / "mixed.zip"), L"badpad", -40},
      {Widen(dir / "mixed.zip"), L"short", -40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    std::wstring text = L"untouched";
    CErrorInfo::clear();
    EXPECT_EQ(c.expected,
              CArchiveLib(c.archive).ExtractTextCompressedAndEncrypted(c.entry, text, L""));
    EXPECT_EQ(L"untouched", text);
    // The failure passes the funnel once: the trail holds one position.
    int code = 0;
    std::wstring trail;
    CErrorInfo::toString(code, trail);
    EXPECT_EQ(c.expected, code);
    EXPECT_EQ(1u, PositionsIn(trail)) << trail;
    CErrorInfo::clear();
  }
}

TEST(ArchiveLib, RawEntriesWithPasswordsAndStatedSizes) {
  TempFolder dir;
  WriteZip(dir / "locked.zip", {{"secret.txt", "the secret text", true, "k\u00e9y"},
                                {"plain.txt", "Stra\xc3\x9f" "e"}});
  CArchiveLib archive(Widen(dir / "locked.zip"));
  typeByteStream bytes;
  ASSERT_EQ(0, archive.ExtractBin(L"secret.txt", bytes, L"k\u00e9y"));
  EXPECT_EQ("the secret text", std::string(reinterpret_cast<char*>(bytes.getPtr()),
                                           static_cast<size_t>(bytes.getSize())));
  EXPECT_EQ(-1, archive.ExtractBin(L"secret.txt", bytes, L"key"));
  EXPECT_EQ(-1, archive.ExtractBin(L"secret.txt", bytes, L""));
  std::wstring text;
  ASSERT_EQ(0, archive.ExtractText(L"PLAIN.TXT", text, L""));
  EXPECT_EQ(L"Stra\u00dfe", text);
  EXPECT_EQ(-1, archive.ExtractText(L"nothing", text, L""));

  // A stored entry whose headers claim far more bytes than its data holds is refused before any
  // buffer is made for it; one that holds more than it claims is refused, not cut short.
  for (uint32_t claimed : {4u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
    std::string zip = MakeZip({{"big", "0123456789", false}});
    Patch32(zip, zip.find("PK\x03\x04") + 22, claimed);
    Patch32(zip, zip.find("PK\x01\x02") + 24, claimed);
    WriteFile(dir / "big.zip", zip);
    EXPECT_EQ(-1, CArchiveLib(Widen(dir / "big.zip")).ExtractBin(L"big", bytes, L""));
  }
}

TEST(ArchiveLib, ConcurrentReadersTakeTurns) {
  auto reader = [](const wchar_t* entry, const std::wstring& expected, int* failures) {
    CArchiveLib archive(kFixture);
    for (int i = 0; i < 20; i++) {
      std::wstring text;
      if (archive.ExtractTextCompressedAndEncrypted(entry, text, L"") != 0 || text != expected)
        ++*failures;
    }
  };
  int failuresA = 0;
  int failuresB = 0;
  std::thread a(reader, L"greeting.txt", L"Gr\u00fc\u00dfe \u2713", &failuresA);
  std::thread b(reader, L"VERSION", L"3.6.7336.2\n", &failuresB);
  a.join();
  b.join();
  EXPECT_EQ(0, failuresA);
  EXPECT_EQ(0, failuresB);
  // The lock is free again.
  EXPECT_EQ(0, rtSynEnterCriticalSection(archiveLibLock));
  EXPECT_EQ(0, rtSynLeaveCriticalSection(archiveLibLock));
}

TEST(ArchiveTool, WritesWholeArchivesOrNothing) {
  TempFolder dir;
  WriteFile(dir / "a.txt", "first text\n");
  EXPECT_EQ(2, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt"}));
  EXPECT_EQ(1, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt", dir / "a.txt", "b.txt",
                           dir / "missing.txt"}));
  EXPECT_EQ(1, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt", dir / "a.txt", "a.txt",
                           dir / "a.txt"}));
  EXPECT_NE(0, access((dir / "x.dat").c_str(), F_OK));
  EXPECT_NE(0, access((dir / "x.dat.tmp").c_str(), F_OK));

  ASSERT_EQ(0, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt", dir / "a.txt"}));
  std::wstring text;
  EXPECT_EQ(0, CArchiveLib(Widen(dir / "x.dat")).ExtractTextCompressedAndEncrypted(L"a.txt", text,
                                                                                   L""));
  EXPECT_EQ(L"first text\n", text);
}
