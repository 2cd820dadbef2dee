#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "TestHelpers.h"
#include "Unzip.h"
#include "ZipFixtures.h"

using namespace archivetest;

using testsupport::PinTimeZone;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Opens a zip held in memory; the bytes must outlive the handle.
HZIP OpenMemory(std::string& bytes, const char* password = nullptr) {
  return OpenZip(&bytes[0], static_cast<unsigned int>(bytes.size()), password);
}

// The whole entry read into memory in one piece; the zip result in `rc`.
std::string ReadEntry(HZIP hz, int index, unsigned long& rc) {
  ZIPENTRY ze;
  rc = GetZipItem(hz, index, &ze);
  if (rc != ZR_OK) return "";
  std::string data(static_cast<size_t>(ze.unc_size), '\0');
  rc = UnzipItem(hz, index, &data[0], static_cast<unsigned int>(data.size()));
  return data;
}

std::string RandomText(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += "word" + std::to_string(rng() % 5000) + (rng() % 7 ? " " : "\n");
  s.resize(size);
  return s;
}

}  // namespace

TEST(Unzip, FindsEntriesByNameWithOrWithoutCase) {
  std::string zip = MakeZip({{"VERSION", "1.0"}, {"tables_mac.xml", "<Data/>"}});
  HZIP hz = OpenMemory(zip);
  ASSERT_NE(nullptr, hz);
  int index = -7;
  ZIPENTRY ze;
  EXPECT_EQ(ZR_OK, FindZipItem(hz, "version", true, &index, &ze));
  EXPECT_EQ(0, index);
  EXPECT_STREQ("VERSION", ze.name);
  EXPECT_EQ(ZR_OK, FindZipItem(hz, "Tables_Mac.XML", true, &index, &ze));
  EXPECT_EQ(1, index);
  EXPECT_EQ(7, ze.unc_size);
  EXPECT_EQ(ZR_OK, FindZipItem(hz, "tables_mac.xml", false, nullptr, nullptr));

  EXPECT_EQ(ZR_NOTFOUND, FindZipItem(hz, "Tables_Mac.XML", false, &index, &ze));
  EXPECT_EQ(-1, index);
  EXPECT_EQ(-1, ze.index);
  EXPECT_EQ(0, ze.unc_size);
  EXPECT_EQ(ZR_NOTFOUND, lasterrorU.load());
  EXPECT_EQ(ZR_NOTFOUND, FindZipItem(hz, std::string(300, 'a').c_str(), true, &index, nullptr));

  EXPECT_EQ(ZR_OK, GetZipItem(hz, -1, &ze));
  EXPECT_EQ(2, ze.index);
  EXPECT_EQ(ZR_ARGS, GetZipItem(hz, 2, &ze));
  EXPECT_EQ(ZR_ARGS, GetZipItem(hz, -2, &ze));
  EXPECT_EQ(ZR_OK, CloseZipU(hz));
}

TEST(Unzip, OpenArchiveIsNotInheritedByStartedPrograms) {
  TempFolder folder;
  const std::string path = folder / "tables.zip";
  WriteFile(path, MakeZip({{"VERSION", "1.0"}}));
  HZIP hz = OpenZip(path.c_str(), nullptr);
  ASSERT_NE(nullptr, hz);
  const std::vector<std::string> seen = testsupport::StartedProgramDescriptors();
  EXPECT_FALSE(seen.empty());
  for (const std::string& target : seen) EXPECT_NE(path, target);
  EXPECT_EQ(ZR_OK, CloseZipU(hz));
}

TEST(Unzip, EntryNamesLoseDangerousPrefixes) {
  const struct {
    const char* stored;
    const char* described;
  } cases[] = {
      {"../../etc/x", "etc/x"}, {"a/../b/../c", "c"},   {"C:\\x\\y", "x\\y"},
      {"../x", "x"},            {"..\\..\\x", "x"},     {"/abs/p", "abs/p"},
      {"dir/ok.txt", "dir/ok.txt"},
  };
  std::vector<ZipEntrySpec> specs;
  for (const auto& c : cases) specs.push_back({c.stored, "x"});
  std::string zip = MakeZip(specs);
  HZIP hz = OpenMemory(zip);
  ASSERT_NE(nullptr, hz);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    ZIPENTRY ze;
    ASSERT_EQ(ZR_OK, GetZipItem(hz, static_cast<int>(i), &ze));
    EXPECT_STREQ(cases[i].described, ze.name) << cases[i].stored;
  }
  CloseZipU(hz);

  // A name is given whole or not at all: cut to fit the field it would name another file. What
  // must fit is the name once its dangerous prefixes are gone.
  const std::string fits(1023, 'n');
  const std::string tooLong(1024, 'n');
  std::string longZip = MakeZip({{fits, "a"},
                                 {"../../" + fits, "b"},
                                 {tooLong, "c"},
                                 {std::string(1500, 'n'), "d"},
                                 {"../" + std::string(1300, 'n'), "e"}});
  hz = OpenMemory(longZip);
  ASSERT_NE(nullptr, hz);
  for (int i = 0; i < 5; ++i) {
    for (int again = 0; again < 2; ++again) {  // the second answer comes from the cache, if any
      ZIPENTRY ze;
      std::memset(&ze, 'x', sizeof ze);
      const unsigned long rc = GetZipItem(hz, i, &ze);
      EXPECT_EQ(i < 2 ? ZR_OK : ZR_MEMSIZE, rc) << i;
      EXPECT_EQ(i < 2 ? fits : "", ze.name) << i;
      EXPECT_EQ(1, ze.unc_size) << i;
    }
  }
  // Unpacking needs no name of the entry: the caller gives the file's.
  TempFolder folder;
  const std::string target = folder / "long.txt";
  EXPECT_EQ(ZR_OK, UnzipItem(hz, 3, target.c_str()));
  EXPECT_EQ("d", ReadFile(target));
  CloseZipU(hz);
}

TEST(Unzip, DescribesAttributesAndTimes) {
  PinTimeZone("UTC");
  auto ut = [](unsigned char flags, std::vector<uint32_t> times, int statedSize = -1) {
    std::string f = "UT";
    size_t size = statedSize >= 0 ? static_cast<size_t>(statedSize) : 1 + 4 * times.size();
    f += static_cast<char>(size & 0xFF);
    f += static_cast<char>(size >> 8);
    f += static_cast<char>(flags);
    for (uint32_t t : times)
      for (int i = 0; i < 4; i++) f += static_cast<char>((t >> (8 * i)) & 0xFF);
    return f;
  };
  const std::string other = std::string("xy\x02\x00", 4) + "zz";
  std::vector<ZipEntrySpec> specs(5);
  specs[0] = {"unix-readonly", "a"};
  specs[0].externalAttr = 0100444UL << 16;
  specs[0].versionMadeBy = 3 << 8;
  specs[0].localExtra = other + ut(3, {1000000000u, 1100000000u});
  specs[1] = {"unix-dir/", ""};
  specs[1].externalAttr = 040755UL << 16;
  specs[1].versionMadeBy = 3 << 8;
  specs[2] = {"dos-readonly", "a"};
  specs[2].externalAttr = 0x01;
  // A UT field announcing three times but holding one: only the first is taken.
  specs[2].localExtra = ut(7, {1200000000u}, 5);
  specs[3] = {"dos-dir/", ""};
  specs[3].externalAttr = 0x10;
  specs[4] = {"plain", "a"};
  std::string zip = MakeZip(specs);
  HZIP hz = OpenMemory(zip);
  ASSERT_NE(nullptr, hz);
  ZIPENTRY ze;
  const time_t dosTime = 1308318330;  // 2011-06-17 13:45:30, the fixtures' MS-DOS time

  ASSERT_EQ(ZR_OK, GetZipItem(hz, 0, &ze));
  EXPECT_EQ(0100444u, ze.attr);
  EXPECT_EQ(1000000000, ze.mtime);
  EXPECT_EQ(1100000000, ze.atime);
  EXPECT_EQ(dosTime, ze.ctime);
  ASSERT_EQ(ZR_OK, GetZipItem(hz, 1, &ze));
  EXPECT_EQ(0x4000u, ze.attr & 0xF000);
  ASSERT_EQ(ZR_OK, GetZipItem(hz, 2, &ze));
  EXPECT_EQ(0u, ze.attr & 0x80);
  EXPECT_EQ(1200000000, ze.mtime);
  EXPECT_EQ(dosTime, ze.atime);
  ASSERT_EQ(ZR_OK, GetZipItem(hz, 3, &ze));
  EXPECT_EQ(0x4000u, ze.attr & 0xF000);
  ASSERT_EQ(ZR_OK, GetZipItem(hz, 4, &ze));
  EXPECT_EQ(0u, ze.attr);
  EXPECT_EQ(dosTime, ze.mtime);
  EXPECT_EQ(dosdatetime2filetime(static_cast<unsigned short>((31 << 9) | (6 << 5) | 17),
                                 static_cast<unsigned short>((13 << 11) | (45 << 5) | 15)),
            dosTime);
  CloseZipU(hz);
}

TEST(Unzip, ReadsIntoMemoryPieceByPiece) {
  const std::string text = RandomText(40000, 1);
  std::string zip = MakeZip({{"small", "tiny"}, {"big.txt", text}, {"stored", text, false}});
  HZIP hz = OpenMemory(zip);
  ASSERT_NE(nullptr, hz);
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    std::string got;
    char buffer[16384];
    unsigned long rc;
    int calls = 0;
    do {
      std::memset(buffer, 0, sizeof buffer);
      rc = UnzipItem(hz, index, buffer, sizeof buffer);
      size_t n = std::min(sizeof buffer, text.size() - got.size());
      got.append(buffer, n);
      calls++;
    } while (rc == ZR_MORE && calls < 10);
    EXPECT_EQ(ZR_OK, rc);
    EXPECT_EQ(3, calls);
    EXPECT_TRUE(got == text);
    // In one piece.
    EXPECT_TRUE(ReadEntry(hz, index, rc) == text);
    EXPECT_EQ(ZR_OK, rc);
  }
  // Another entry in between starts that entry afresh.
  char four[4];
  EXPECT_EQ(ZR_MORE, UnzipItem(hz, 1, four, 4));
  EXPECT_EQ(ZR_OK, UnzipItem(hz, 0, four, 4));
  EXPECT_EQ("tiny", std::string(four, 4));
  EXPECT_EQ(ZR_ARGS, UnzipItem(hz, 3, four, 4));
  CloseZipU(hz);
}

// Damage in an entry's data or sizes fails it with ZR_FLATE, as ever, and the words say what
// the reader found.
TEST(Unzip, DamagedEntriesAreReported) {
  const std::string text = RandomText(3000, 2);
  const std::string good = MakeZip({{"stored", text, false}, {"deflated", text}});
  // The local (signature PK 3 4) or central (PK 1 2) header of an entry, by its name.
  const auto header = [](const std::string& zip, const char* signature, const std::string& name) {
    const size_t nameAt = signature[3] == '\x04' ? 30 : 46;
    const size_t lengthAt = signature[3] == '\x04' ? 26 : 28;
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
      const size_t length = static_cast<unsigned char>(zip[at + lengthAt]) |
                            static_cast<size_t>(static_cast<unsigned char>(zip[at + lengthAt + 1])) << 8;
      if (zip.compare(at + nameAt, length, name) == 0) return at;
    }
    throw std::runtime_error("no header of " + name);
  };
  // The entry's compressed (which = 0) or uncompressed (1) size, in both its headers.
  const auto setSize = [&header](std::string& zip, const std::string& name, int which, uint32_t size) {
    const size_t local = header(zip, "PK\x03\x04", name) + (which == 0 ? 18 : 22);
    const size_t central = header(zip, "PK\x01\x02", name) + (which == 0 ? 20 : 24);
    for (const size_t at : {local, central})
      for (int i = 0; i < 4; i++) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  const auto sizeOf = [&header](const std::string& zip, const std::string& name) {
    const size_t at = header(zip, "PK\x03\x04", name) + 18;
    uint32_t size = 0;
    for (int i = 3; i >= 0; i--) size = size << 8 | static_cast<unsigned char>(zip[at + i]);
    return size;
  };
  const struct {
    const char* name;
    const char* entry;
    std::function<void(std::string& zip)> spoil;
    const char* says;
  } cases[] = {
      {"a changed byte", "stored",
       [&](std::string& zip) { zip[header(zip, "PK\x03\x04", "stored") + 30 + 6 + 200] ^= 0x40; },
       "is damaged: its data does not match its CRC-32"},
      {"a deflate block of the reserved type", "deflated",
       [](std::string& zip) {
         TempFolder dir;
         WriteFile(dir / "z.zip", zip);
         testsupport::SpoilDeflateStream(dir / "z.zip", "deflated");
         zip = ReadFile(dir / "z.zip");
       },
       "is damaged: its deflate stream is damaged: invalid block type"},
      {"a deflate stream cut short", "deflated",
       [&](std::string& zip) { setSize(zip, "deflated", 0, sizeOf(zip, "deflated") / 2); },
       "is damaged: its deflate stream is cut short"},
      {"more data than stated", "stored", [&](std::string& zip) { setSize(zip, "stored", 1, 2990); },
       "is damaged: it unpacks to more than the 2990 bytes its header states"},
      {"less data than stated", "stored", [&](std::string& zip) { setSize(zip, "stored", 1, 3010); },
       "is damaged: it unpacks to 3000 bytes where its header states 3010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string zip = good;
    c.spoil(zip);
    HZIP hz = OpenMemory(zip);
    ASSERT_NE(nullptr, hz);
    int index = -1;
    ASSERT_EQ(ZR_OK, FindZipItem(hz, c.entry, false, &index, nullptr));
    std::string data(3010, '\0');
    const unsigned long rc = UnzipItem(hz, index, &data[0], static_cast<unsigned int>(data.size()));
    EXPECT_TRUE(rc == ZR_FLATE) << std::hex << rc;
    EXPECT_EQ(c.says, UnzipFailureText(hz, rc));
    CloseZipU(hz);
  }
  // Other failures keep the code's own words.
  EXPECT_EQ("cannot be unpacked: Correct password required", UnzipFailureText(nullptr, ZR_PASSWORD));
}

TEST(Unzip, PasswordProtectedEntries) {
  const std::string text = RandomText(5000, 3);
  TempFolder dir;
  // Entries with the CRC as check byte (made here) and with the time as check byte (Info-ZIP,
  // which writes its sizes after the data).
  WriteZip(dir / "own.zip", {{"deflated.txt", text, true, "pw"},
                             {"stored.txt", text, false, "pw"},
                             {"open.txt", text}});
  WriteFile(dir / "plain.txt", text);
  ASSERT_EQ(0, RunProgram({"/usr/bin/zip", "-q", "-P", "pw", "-j", dir / "infozip.zip",
                           dir / "plain.txt"}));
  for (const char* archive : {"own.zip", "infozip.zip"}) {
    SCOPED_TRACE(archive);
    unsigned long rc;
    HZIP hz = OpenZip((dir / archive).c_str(), "pw");
    ASSERT_NE(nullptr, hz);
    ZIPENTRY ze;
    ASSERT_EQ(ZR_OK, GetZipItem(hz, -1, &ze));
    for (int i = 0; i < ze.index; i++) {
      EXPECT_TRUE(ReadEntry(hz, i, rc) == text) << i;
      EXPECT_EQ(ZR_OK, rc);
    }
    CloseZipU(hz);

    for (const char* wrong : {"wrong", "", static_cast<const char*>(nullptr)}) {
      hz = OpenZip((dir / archive).c_str(), wrong);
      ASSERT_NE(nullptr, hz);
      ReadEntry(hz, 0, rc);
      // The check byte tells a wrong password apart, except one time in 256 (Info-ZIP's random
      // header), where the CRC check at the end of the entry catches it.
      if (std::string(archive) == "own.zip" || wrong == nullptr)
        EXPECT_EQ(ZR_PASSWORD, rc);
      else
        EXPECT_TRUE(rc == ZR_PASSWORD || rc == ZR_FLATE) << std::hex << rc;
      CloseZipU(hz);
    }
  }
  // A plain entry reads the same whatever the password.
  HZIP hz = OpenZip((dir / "own.zip").c_str(), "wrong");
  unsigned long rc;
  EXPECT_TRUE(ReadEntry(hz, 2, rc) == text);
  EXPECT_EQ(ZR_OK, rc);
  CloseZipU(hz);
}

TEST(Unzip, UnpacksToFilesSafely) {
  PinTimeZone("UTC");
  TempFolder dir;
  const std::string text = RandomText(50000, 4);
  std::string zip = MakeZip(
      {{"s.sh", text}, ZipEntrySpec("folder/", "").Folder(), {"locked", "x", true, "pw"}});
  HZIP hz = OpenMemory(zip, "nope");
  ASSERT_NE(nullptr, hz);
  const time_t dosTime = 1308318330;
  struct stat st;

  // An absolute path: its folders are made.
  const std::string absolute = dir / "made/deeper/s.sh";
  ASSERT_EQ(ZR_OK, UnzipItem(hz, 0, absolute.c_str()));
  EXPECT_TRUE(ReadFile(absolute) == text);
  ASSERT_EQ(0, stat(absolute.c_str(), &st));
  EXPECT_EQ(dosTime, st.st_mtime);

  // A relative path lands below the base folder.
  ASSERT_EQ(ZR_OK, SetUnzipBaseDir(hz, (dir / "base").c_str()));
  ASSERT_EQ(ZR_OK, UnzipItem(hz, 0, "dir/s.sh"));
  EXPECT_TRUE(ReadFile(dir / "base/dir/s.sh") == text);
  ASSERT_EQ(ZR_OK, UnzipItem(hz, 1, "sub/"));
  EXPECT_EQ(0, stat((dir / "base/sub").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // ... and never leaves it, nor follows a symbolic link there.
  EXPECT_EQ(ZR_ARGS, UnzipItem(hz, 0, "../escaped.sh"));
  EXPECT_EQ(ZR_ARGS, UnzipItem(hz, 0, "dir/../../escaped.sh"));
  EXPECT_NE(0, access((dir / "escaped.sh").c_str(), F_OK));
  WriteFile(dir / "victim", "keep");
  ASSERT_EQ(0, symlink((dir / "victim").c_str(), (dir / "base/link").c_str()));
  EXPECT_EQ(ZR_NOFILE, UnzipItem(hz, 0, "link"));
  EXPECT_EQ(ZR_NOFILE, UnzipItem(hz, 0, (dir / "base/link").c_str()));
  ASSERT_EQ(0, symlink(dir.path().c_str(), (dir / "base/up").c_str()));
  EXPECT_EQ(ZR_NOFILE, UnzipItem(hz, 0, "up/victim"));
  EXPECT_EQ("keep", ReadFile(dir / "victim"));

  // An existing file at a relative name is replaced by a new one, never written into: another
  // name of the old file (a user's hard link to root's file) keeps its bytes, and an entry that
  // fails (a wrong password) leaves the new one as it was, with nothing left beside it.
  WriteFile(dir / "rootfile", "root's");
  ASSERT_EQ(0, unlink((dir / "base/dir/s.sh").c_str()));
  ASSERT_EQ(0, link((dir / "rootfile").c_str(), (dir / "base/dir/s.sh").c_str()));
  ASSERT_EQ(ZR_OK, UnzipItem(hz, 0, "dir/s.sh"));
  EXPECT_TRUE(ReadFile(dir / "base/dir/s.sh") == text);
  EXPECT_EQ("root's", ReadFile(dir / "rootfile"));
  ASSERT_EQ(0, stat((dir / "base/dir/s.sh").c_str(), &st));
  EXPECT_EQ(1u, st.st_nlink);
  EXPECT_EQ(dosTime, st.st_mtime);
  EXPECT_EQ(ZR_PASSWORD, UnzipItem(hz, 2, "dir/s.sh"));
  EXPECT_TRUE(ReadFile(dir / "base/dir/s.sh") == text);
  EXPECT_EQ((std::vector<std::string>{"s.sh"}), testsupport::ListingOrder(dir / "base/dir"));

  // An absolute path is made new and private: a file another user put there first is neither
  // written into nor handed over.
  ASSERT_EQ(0, stat(absolute.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  WriteFile(dir / "shared/planted.sh", "theirs", 0666);
  ASSERT_EQ(0, chown((dir / "shared/planted.sh").c_str(), 65534, 65534));
  EXPECT_EQ(ZR_NOFILE, UnzipItem(hz, 0, (dir / "shared/planted.sh").c_str()));
  EXPECT_EQ("theirs", ReadFile(dir / "shared/planted.sh"));
  EXPECT_EQ(ZR_NOFILE, UnzipItem(hz, 0, absolute.c_str()));

  // A wrong password leaves an existing file alone.
  EXPECT_EQ(ZR_PASSWORD, UnzipItem(hz, 2, (dir / "victim").c_str()));
  EXPECT_EQ("keep", ReadFile(dir / "victim"));

  // Into a stream.
  FILE* f = std::fopen((dir / "stream.out").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(ZR_OK, UnzipItemHandle(hz, 0, f));
  EXPECT_EQ(ZR_OK, UnzipItemHandle(hz, 1, f));
  std::fclose(f);
  EXPECT_TRUE(ReadFile(dir / "stream.out") == text);
  CloseZipU(hz);
}

TEST(Unzip, OpensFilesStreamsAndRefusesTheRest) {
  TempFolder dir;
  std::string zip = MakeZip({{"a.txt", "alpha"}});
  // A stream positioned where the archive begins inside a larger file.
  WriteFile(dir / "embedded", std::string(1000, '#') + zip);
  FILE* f = std::fopen((dir / "embedded").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::fseek(f, 1000, SEEK_SET);
  HZIP hz = OpenZipHandle(f, nullptr);
  ASSERT_NE(nullptr, hz);
  unsigned long rc;
  EXPECT_EQ("alpha", ReadEntry(hz, 0, rc));
  EXPECT_EQ(ZR_OK, rc);
  CloseZipU(hz);
  std::fclose(f);

  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  FILE* p = fdopen(fds[0], "rb");
  EXPECT_EQ(nullptr, OpenZipHandle(p, nullptr));
  EXPECT_EQ(ZR_SEEK, lasterrorU.load());
  std::fclose(p);
  close(fds[1]);

  EXPECT_EQ(nullptr, OpenZip((dir / "missing.zip").c_str(), nullptr));
  EXPECT_EQ(ZR_NOFILE, lasterrorU.load());
  std::string junk = "this is not a zip archive at all";
  EXPECT_EQ(nullptr, OpenMemory(junk));
  EXPECT_EQ(ZR_NOFILE, lasterrorU.load());
  EXPECT_EQ(nullptr, OpenZipInternal(&junk[0], 4, 9, nullptr));
  EXPECT_EQ(ZR_ARGS, lasterrorU.load());

  ZIPENTRY ze;
  EXPECT_EQ(ZR_ARGS, GetZipItem(nullptr, 0, &ze));
  TUnzipHandleData foreign = {2, nullptr};
  EXPECT_EQ(ZR_ZMODE, FindZipItem(&foreign, "a", true, nullptr, nullptr));
  EXPECT_FALSE(IsZipHandleU(&foreign));
  EXPECT_FALSE(IsZipHandleU(nullptr));
  EXPECT_EQ(ZR_ARGS, CloseZipU(nullptr));
}

TEST(Unzip, MessageTexts) {
  char buffer[64];
  EXPECT_EQ(29u, FormatZipMessageU(ZR_NOTFOUND, buffer, 5));
  EXPECT_STREQ("File", buffer);
  EXPECT_EQ(7u, FormatZipMessageU(ZR_OK, nullptr, 0));
  FormatZipMessageU(0x12345, buffer, sizeof buffer);
  EXPECT_STREQ("unknown zip result code", buffer);
  CloseZipU(nullptr);
  FormatZipMessageU(ZR_RECENT, buffer, sizeof buffer);
  EXPECT_STREQ("Caller: faulty arguments", buffer);
}
