#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unzip.h>

#include "ArchiveLib.h"
#include "CryptoDES.h"
#include "ErrorInfo.h"
#include "LZARI.h"
#include "PeluxTypes.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"
#include "VelmoraBuildSecrets.h"
#include "Waiting.h"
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

// The bytes of an entry holding `text`: its LZARI stream in a DES container.
std::string EncryptedEntry(std::string text) {
  auto lz = std::make_unique<LZARI_Compress>();
  unsigned char* stream = nullptr;
  testing::internal::CaptureStdout();  // the coder reports its progress there
  const long size = lz->lzari_compress(&stream, reinterpret_cast<unsigned char*>(&text[0]),
                                       static_cast<long>(text.size()));
  testing::internal::GetCapturedStdout();
  std::string container;
  CryptoDES des;
  des.Crypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE,
                              std::string(reinterpret_cast<char*>(stream), size), container);
  LZARI_Compress::freebuffer(&stream);
  return container;
}

// Writes the 32-bit little-endian value at `offset`.
void Patch32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The bytes of an ASCII text in UTF-16 or UTF-32, little- or big-endian, after `mark`.
std::string Widened(const std::string& text, int width, bool bigEndian, const std::string& mark) {
  std::string wide = mark;
  for (const char c : text)
    for (int i = 0; i < width; i++)
      wide += (bigEndian ? i == width - 1 : i == 0) ? c : '\0';
  return wide;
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

// Each failure leaves the text as it was and names the file and the fault in the trail.
TEST(ArchiveLib, FailuresLeaveTheTextAlone) {
  TempFolder dir;
  CryptoDES des;
  std::string tooShortStream;
  des.Crypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, "abc", tooShortStream);
  WriteZip(dir / "mixed.zip",
           {{"plain.txt", "just text"},
            {"badpad", std::string("DES_ENCRYPTED_DAT\x09", 18) + "12345678"},
            {"short", tooShortStream},
            {"spoiled", EncryptedEntry("a text of its own")}});
  testsupport::SpoilDeflateStream(dir / "mixed.zip", "spoiled");
  WriteFile(dir / "garbage.dat", "not an archive at all\n");
  const std::string whole = testsupport::ReadFile(std::string(ARCHIVE_FIXTURE));
  WriteFile(dir / "cut.dat", whole.substr(0, whole.size() / 2));
  const std::string mixed = dir / "mixed.zip";
  const struct {
    std::wstring archive;
    const wchar_t* entry;
    int expected;
    std::string says;  // a line of the trail, naming the file and the fault
  } cases[] = {
      {kFixture, L"missing.txt", -1, "archive " ARCHIVE_FIXTURE " has no entry missing.txt"},
      {Widen(dir / "missing.dat"), L"greeting.txt", -1, dir / "missing.dat" + " does not exist"},
      {Widen(dir / "garbage.dat"), L"greeting.txt", -1, dir / "garbage.dat" + ": not a zip archive"},
      {Widen(dir / "cut.dat"), L"greeting.txt", -1, dir / "cut.dat" + ": not a zip archive"},
      {Widen(mixed), L"plain.txt", -40, mixed + ": entry plain.txt: DES container damaged"},
      {Widen(mixed), L"badpad", -40, mixed + ": entry badpad: DES container damaged"},
      {Widen(mixed), L"short", -40, mixed + ": entry short: LZARI stream damaged"},
      {Widen(mixed), L"spoiled", -1,
       mixed + ": entry spoiled is damaged: its deflate stream is damaged: invalid block type"},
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
    EXPECT_NE(std::wstring::npos, trail.find(Widen(c.says + " : 0"))) << trail;
    CErrorInfo::clear();
  }
}

// Any user but root reads an archive of its own choosing, through a link at its name too, but
// never waits on a pipe or reads a device in its place.
TEST(ArchiveLib, NotAsRootOnlyARegularFileIsRead) {
  testsupport::RunAsUnprivileged([] {
    char folder[] = "/tmp/archive-user.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string dir = folder;
    ASSERT_EQ(0, mkfifo((dir + "/pipe.dat").c_str(), 0600));
    testsupport::WriteFile(dir + "/garbage.dat", "not an archive\n");
    ASSERT_EQ(0, symlink("garbage.dat", (dir + "/link.dat").c_str()));
    const struct {
      const char* name;
      std::string says;
    } cases[] = {
        {"/pipe.dat", dir + "/pipe.dat is not a regular file"},
        {"/link.dat", dir + "/link.dat: not a zip archive"},  // the link followed
    };
    for (const auto& c : cases) {
      std::wstring text = L"untouched";
      CErrorInfo::clear();
      EXPECT_EQ(-1, CArchiveLib(Widen(dir + c.name)).ExtractTextCompressedAndEncrypted(L"a", text, L""));
      int code = 0;
      std::wstring trail;
      CErrorInfo::toString(code, trail);
      EXPECT_NE(std::wstring::npos, trail.find(Widen(c.says))) << trail;
      EXPECT_EQ(L"untouched", text);
    }
    CErrorInfo::clear();
  });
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

namespace {

// Runs the tool with `argv` in a child bounded by the hang alarm, standard error to `said`: as
// the user `uid` unless it is 0, after `inChild` has run there. The exit status, or
// testsupport::kHung when the tool waited.
int RunToolWatched(const std::vector<std::string>& argv, const std::string& said, uid_t uid = 0,
                   const std::function<void()>& inChild = nullptr) {
  return testsupport::RunWithWatchdog([&] {
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, 2) < 0) return 126;
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
      return 126;
    if (inChild) inChild();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    return 127;
  });
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A file that cannot be read is named with the reason.
TEST(ArchiveTool, WritesWholeArchivesOrNothing) {
  TempFolder dir;
  WriteFile(dir / "a.txt", "first text\n");
  EXPECT_EQ(2, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt"}));
  for (const auto& unreadable : {std::make_pair("missing.txt", "No such file or directory"),
                                 std::make_pair("folder", "is a folder, not a regular file")}) {
    testsupport::MakeDirs(dir / "folder");
    EXPECT_EQ(1, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt", dir / "a.txt", "b.txt",
                             dir / unreadable.first},
                            "", dir / "said.txt"));
    EXPECT_EQ("mkarchive: cannot read " + dir / unreadable.first + ": " + unreadable.second + "\n",
              testsupport::ReadFile(dir / "said.txt"));
  }
  EXPECT_EQ(1, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt", dir / "a.txt", "a.txt",
                           dir / "a.txt"}));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.txt", "folder", "said.txt"}));

  ASSERT_EQ(0, RunProgram({MKARCHIVE_PATH, dir / "x.dat", "a.txt", dir / "a.txt"}));
  std::wstring text;
  EXPECT_EQ(0, CArchiveLib(Widen(dir / "x.dat")).ExtractTextCompressedAndEncrypted(L"a.txt", text,
                                                                                   L""));
  EXPECT_EQ(L"first text\n", text);
}

// A wrong command line of either archive maker names the word it could not use, gives the usage
// and ends with the usage status, writing nothing; an argument that begins with "-" is an
// option or refused, and taken as a name only after "--" (or a value after "=").
TEST(ArchiveTool, WrongCommandLinesAreNamedAndWriteNothing) {
  TempFolder dir;
  WriteFile(dir / "s.sh", "#!/bin/sh\n");
  const std::string mkscriptzip = MKSCRIPTZIP_PATH, mkarchive = MKARCHIVE_PATH;
  const struct {
    std::vector<std::string> argv;
    const char* says;  // the first line on standard error
  } wrong[] = {
      {{mkscriptzip, "--pasword=abc", "A=s.sh"}, "mkscriptzip: unknown option '--pasword=abc'"},
      {{mkscriptzip, "--bogus", "S.zip", "A=s.sh"}, "mkscriptzip: unknown option '--bogus'"},
      {{mkscriptzip, "S.zip", "A=s.sh", "-p"}, "mkscriptzip: unknown option '-p'"},
      {{mkscriptzip, "-S.zip", "A=s.sh"}, "mkscriptzip: unknown option '-S.zip'"},
      {{mkscriptzip, "S.zip", "-A=s.sh"}, "mkscriptzip: unknown option '-A=s.sh'"},
      {{mkscriptzip, "S.zip", "A=s.sh", "--password"}, "mkscriptzip: option '--password' requires a value"},
      {{mkscriptzip, "--password=", "S.zip", "A=s.sh"}, "mkscriptzip: option '--password' requires a value"},
      {{mkscriptzip, "--password", "--bogus", "S.zip", "A=s.sh"},
       "mkscriptzip: option '--password' requires a value, not '--bogus' (a value that begins with \"-\" follows \"=\")"},
      {{mkscriptzip, "--password", "a", "--password", "b", "S.zip", "A=s.sh"},
       "mkscriptzip: option '--password' is given twice"},
      {{mkscriptzip, "S.zip", "s.sh"}, "mkscriptzip: 's.sh' is not <entry name>=<file>"},
      {{mkscriptzip, "S.zip", "A=s.sh", "--", "B\x1b"}, "mkscriptzip: 'B\\x1b' is not <entry name>=<file>"},
      {{mkarchive, "--bogus", "x.dat", "a", "s.sh"}, "mkarchive: unknown option '--bogus'"},
      {{mkarchive, "--unchecked=yes", "x.dat", "a", "s.sh"}, "mkarchive: option '--unchecked' takes no value"},
      {{mkarchive, "x.dat", "a", "s.sh", "-v"}, "mkarchive: unknown option '-v'"},
      {{mkarchive, "x.dat", "-a", "s.sh"}, "mkarchive: unknown option '-a'"},
      {{mkarchive, "x.dat", "a", "-"}, "mkarchive: unknown option '-'"},
      {{mkarchive, "x.dat", "a", "s.sh", "b"}, "mkarchive: the entry name 'b' has no file after it"},
  };
  for (const auto& c : wrong) {
    std::string joined;
    for (const std::string& a : c.argv) joined += " " + a;
    SCOPED_TRACE(joined);
    const int status = RunToolWatched(c.argv, dir / "said.txt", 0, [&] {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
    });
    EXPECT_EQ(2, status);
    const std::string said = testsupport::ReadFile(dir / "said.txt");
    EXPECT_EQ(c.says, said.substr(0, said.find('\n')));
    EXPECT_NE(said.find("\nusage: "), std::string::npos) << said;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"s.sh", "said.txt"}));
  }

  // After "--", and as a value after "=", a word that begins with "-" is taken as it stands.
  const std::vector<std::string> right[] = {
      {mkscriptzip, "--", "-S.zip", "A=s.sh"},
      {mkscriptzip, "S.zip", "A=s.sh", "--password=-x"},
      {mkarchive, "x.dat", "--", "-a", "s.sh", "--unchecked", "s.sh"},
  };
  for (const std::vector<std::string>& argv : right) {
    EXPECT_EQ(0, RunToolWatched(argv, dir / "said.txt", 0, [&] {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
    })) << testsupport::ReadFile(dir / "said.txt");
  }
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"-S.zip", "S.zip", "s.sh", "said.txt", "x.dat"}));
  std::wstring text;
  EXPECT_EQ(0, CArchiveLib(Widen(dir / "x.dat")).ExtractTextCompressedAndEncrypted(L"--unchecked", text, L""));
  EXPECT_EQ(L"#!/bin/sh\n", text);
}

// Each archive maker's usage line is the README's, and each option it names is taken.
TEST(ArchiveTool, TheUsageAndTheReadmeNameTheOptionsTaken) {
  TempFolder dir;
  const std::string readme = testsupport::ReadFile(VELMORA_README_PATH);
  for (const std::string tool : {MKARCHIVE_PATH, MKSCRIPTZIP_PATH}) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(2, RunProgram({tool}, "", dir / "said.txt"));
    const std::string said = testsupport::ReadFile(dir / "said.txt");
    ASSERT_EQ(0u, said.find("usage: ")) << said;
    const std::string line = said.substr(7, said.find('\n') - 7);
    EXPECT_NE(readme.find("\n" + line + "\n"), std::string::npos) << line;
    for (size_t at = line.find("[--"); at != std::string::npos; at = line.find("[--", at + 1)) {
      const std::string option = line.substr(at + 1, line.find_first_of(" ]", at) - at - 1);
      if (option == "--") continue;
      RunProgram({tool, option, "x"}, "", dir / "said.txt");
      EXPECT_EQ(std::string::npos, testsupport::ReadFile(dir / "said.txt").find("unknown option")) << option;
    }
  }
}

// Both archive makers date each entry by its source's modification time, as `unzip -l` shows it
// (a zeroed date reads as day 0 of 1980).
TEST(ArchiveTool, EntriesCarryTheirSourcesDates) {
  testsupport::PinTimeZone("UTC");
  TempFolder dir;
  WriteFile(dir / "a.sh", "#!/bin/sh\n");
  const struct timespec when[2] = {{1614834368, 0}, {1614834368, 0}};  // 2021-03-04 05:06:08 UTC
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, (dir / "a.sh").c_str(), when, 0));
  const std::vector<std::vector<std::string>> runs = {
      {MKSCRIPTZIP_PATH, dir / "Script.zip", "Purgona_A_B_1_Uninstall=" + dir / "a.sh"},
      {MKARCHIVE_PATH, dir / "x.dat", "a.sh", dir / "a.sh"}};
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(run[0]);
    ASSERT_EQ(0, RunProgram(run));
    unzFile zip = unzOpen(run[1].c_str());
    ASSERT_NE(zip, nullptr);
    unz_file_info info;
    ASSERT_EQ(UNZ_OK, unzGoToFirstFile(zip));
    ASSERT_EQ(UNZ_OK, unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0));
    unzClose(zip);
    EXPECT_EQ(std::vector<uInt>({2021, 2, 4, 5, 6, 8}),
              std::vector<uInt>({info.tmu_date.tm_year, info.tmu_date.tm_mon, info.tmu_date.tm_mday,
                                 info.tmu_date.tm_hour, info.tmu_date.tm_min, info.tmu_date.tm_sec}));
  }
}

// mkarchive run by root in a folder a standard user owns reads and writes only what it was
// asked to: a source is taken only as a regular file root trusts (never through a link at its
// name, a pipe or device refused at once), and the archive is written into a new file of its
// own, renamed over whatever stands at the archive's name, never through a name planted
// beside it or at it, in a folder reached through no link a user owns. Run by the user, a link
// at a source's name or on the way to the archive's folder is followed (build trees link
// sources) and a pipe or device refused at once. A refusal or a failure half-way names the
// fault and leaves the old archive byte for byte, with nothing new beside it.
TEST(ArchiveTool, ReadsAndWritesOnlyWhatItWasAsked) {
  testsupport::RunInSandbox([] {
    umask(022);
    const uid_t kUser = 1001;
    const std::string pack = "/Users/user/pack";
    const std::string archive = pack + "/tables.dat";
    const std::string oldArchive = "the old archive's bytes";
    const std::string good =
        "<Data><Tables><ImplementationsForMethods/><Implementations/><Methods/><Inputs/>"
        "</Tables></Data>";
    WriteFile("/Library/Build/tables_mac.xml", good);
    WriteFile("/Library/Build/VERSION", "4.2\n");
    ASSERT_EQ(0, symlink("/root/secret.txt", "/Library/Build/secret-link"));
    // A version text the writer cannot hold within a small file-size limit.
    std::mt19937 random(7);
    std::string big;
    while (big.size() < (64u << 10)) big += static_cast<char>('a' + random() % 26);
    WriteFile("/Library/Build/big", big);
    const auto fileSizeLimit = [] {
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {16u << 10, 16u << 10};
      setrlimit(RLIMIT_FSIZE, &limit);
    };

    const struct {
      const char* name;
      uid_t runAs;  // 0: root
      std::function<void()> plant;
      std::string version;  // the VERSION entry's source, after the tables were read
      std::string says;     // the start of the one line on standard error; empty: written
      std::string versionText;
      std::function<void()> inChild;
    } cases[] = {
        {"a user's link to a file only root may read", 0,
         [&] {
           symlink("/root/secret.txt", (pack + "/VERSION").c_str());
           lchown((pack + "/VERSION").c_str(), kUser, kUser);
         },
         pack + "/VERSION",
         "mkarchive: cannot read " + pack +
             "/VERSION: not trusted by root: /Users/user belongs to uid 1001", "", nullptr},
        {"root's own link to a file only root may read", 0, nullptr, "/Library/Build/secret-link",
         "mkarchive: cannot read /Library/Build/secret-link: not trusted by root: "
         "/Library/Build/secret-link is a link", "", nullptr},
        {"a user's pipe", 0, [&] { mkfifo((pack + "/VERSION").c_str(), 0666); }, pack + "/VERSION",
         "mkarchive: cannot read " + pack + "/VERSION: is a pipe (FIFO), not a regular file\n", "", nullptr},
        {"a device", 0, nullptr, "/dev/null",
         "mkarchive: cannot read /dev/null: is a device, not a regular file\n", "", nullptr},
        {"the old temporary name a link to root's file", 0,
         [&] { symlink("/root/target.txt", (archive + ".tmp").c_str()); },
         "/Library/Build/VERSION", "", "4.2\n", nullptr},
        {"the old temporary name a pipe", 0, [&] { mkfifo((archive + ".tmp").c_str(), 0666); },
         "/Library/Build/VERSION", "", "4.2\n", nullptr},
        {"the archive's name a link to root's file", 0,
         [&] {
           unlink(archive.c_str());
           symlink("/root/target.txt", archive.c_str());
         },
         "/Library/Build/VERSION", "", "4.2\n", nullptr},
        {"the archive's name a pipe", 0,
         [&] {
           unlink(archive.c_str());
           mkfifo(archive.c_str(), 0666);
         },
         "/Library/Build/VERSION", "", "4.2\n", nullptr},
        {"the archive's folder a user's link to a folder of root's", 0,
         [&] {
           WriteFile("/root/tables.dat", oldArchive, 0600);
           std::filesystem::remove_all(pack);
           symlink("/root", pack.c_str());
           lchown(pack.c_str(), kUser, kUser);
         },
         "/Library/Build/VERSION",
         "mkarchive: cannot write " + archive + ": leads through " + pack + ", a link of uid 1001\n",
         "", nullptr},
        {"a write failing half-way", 0, nullptr, "/Library/Build/big",
         "mkarchive: cannot write entry VERSION of " + archive + ": File too large\n", "",
         fileSizeLimit},
        {"the user's link to the user's own file", kUser,
         [&] { symlink("own-version", (pack + "/VERSION").c_str()); }, pack + "/VERSION", "",
         "4.2 own\n", nullptr},
        {"the user's own link at the archive's folder, as the user", kUser,
         [&] {
           std::filesystem::rename(pack, "/Users/user/real");
           symlink("real", pack.c_str());
           lchown(pack.c_str(), kUser, kUser);
         },
         pack + "/own-version", "", "4.2 own\n", nullptr},
        {"the user's pipe", kUser, [&] { mkfifo((pack + "/VERSION").c_str(), 0666); },
         pack + "/VERSION",
         "mkarchive: cannot read " + pack + "/VERSION: is a pipe (FIFO), not a regular file\n", "", nullptr},
        {"a device, as the user", kUser, nullptr, "/dev/null",
         "mkarchive: cannot read /dev/null: is a device, not a regular file\n", "", nullptr},
        {"a folder the user may not write", kUser, [&] { chmod(pack.c_str(), 0555); },
         pack + "/own-version",
         "mkarchive: cannot write " + archive +
             ": no new file can be made beside it: Permission denied\n", "", nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      WriteFile("/root/secret.txt", "root's secret\n", 0600);
      WriteFile("/root/target.txt", "root's own file\n", 0600);
      std::filesystem::remove_all("/Users/user");
      WriteFile(archive, oldArchive);
      WriteFile(pack + "/tables_mac.xml", good);
      WriteFile(pack + "/own-version", "4.2 own\n");
      testsupport::ChownTree("/Users/user", kUser);
      if (c.plant) c.plant();
      const std::vector<std::string> planted = Names(pack);
      const std::string tables = c.runAs == 0 ? "/Library/Build/tables_mac.xml" : pack + "/tables_mac.xml";
      const int status = RunToolWatched({MKARCHIVE_PATH, archive, "tables_mac.xml", tables,
                                         "VERSION", c.version},
                                        "/said.txt", c.runAs, c.inChild);
      const std::string said = testsupport::ReadFile("/said.txt");
      EXPECT_EQ(testsupport::ReadFile("/root/secret.txt"), "root's secret\n");
      EXPECT_EQ(testsupport::ReadFile("/root/target.txt"), "root's own file\n");
      EXPECT_EQ(Names(pack), planted);
      if (!c.says.empty()) {
        EXPECT_EQ(1, status);
        EXPECT_EQ(0u, said.find(c.says)) << said;
        EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
        EXPECT_EQ(oldArchive, testsupport::ReadFile(archive));
        continue;
      }
      EXPECT_EQ(0, status) << said;
      EXPECT_EQ("", said);
      struct stat st;
      ASSERT_EQ(0, lstat(archive.c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(0644u, st.st_mode & 07777);
      EXPECT_EQ(c.runAs, st.st_uid);
      // Read back where root reads an archive.
      WriteFile("/Library/Build/check.dat", testsupport::ReadFile(archive));
      std::wstring version;
      EXPECT_EQ(0, CArchiveLib(L"/Library/Build/check.dat")
                       .ExtractTextCompressedAndEncrypted(L"VERSION", version, L""));
      EXPECT_EQ(Widen(c.versionText), version);
    }
  });
}

// mkscriptzip keeps mkarchive's file rules, run by root in a folder a standard user owns: a
// source only as a regular file root trusts, never waited on; the archive written into a new
// file renamed over whatever stands at its name, in a folder reached through no user's link. A
// refusal names the fault and leaves the old archive byte for byte; the password is never said.
TEST(ArchiveTool, ScriptArchivesKeepTheSameRules) {
  testsupport::RunInSandbox([] {
    umask(022);
    const uid_t kUser = 1001;
    const std::string pack = "/Users/user/pack";
    const std::string archive = pack + "/Script.zip";
    const std::string script = "#!/bin/sh\necho removed\n";
    WriteFile("/Library/Build/remove.sh", script);
    const struct {
      const char* name;
      std::function<void()> plant;
      std::string source;
      std::string says;  // the start of the one line on standard error; empty: written
    } cases[] = {
        {"a user's link to a file only root may read",
         [&] {
           symlink("/root/secret.txt", (pack + "/remove.sh").c_str());
           lchown((pack + "/remove.sh").c_str(), kUser, kUser);
         },
         pack + "/remove.sh",
         "mkscriptzip: cannot read " + pack +
             "/remove.sh: not trusted by root: /Users/user belongs to uid 1001"},
        {"a pipe", [&] { mkfifo("/Library/Build/pipe.sh", 0644); }, "/Library/Build/pipe.sh",
         "mkscriptzip: cannot read /Library/Build/pipe.sh: is a pipe (FIFO), not a regular file\n"},
        {"the archive's name a link to root's file",
         [&] {
           unlink(archive.c_str());
           symlink("/root/target.txt", archive.c_str());
         },
         "/Library/Build/remove.sh", ""},
        {"the archive's folder a user's link to a folder of root's",
         [&] {
           WriteFile("/root/Script.zip", "the old archive", 0600);
           std::filesystem::remove_all(pack);
           symlink("/root", pack.c_str());
           lchown(pack.c_str(), kUser, kUser);
         },
         "/Library/Build/remove.sh",
         "mkscriptzip: cannot write " + archive + ": leads through " + pack + ", a link of uid 1001\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      WriteFile("/root/secret.txt", "root's secret\n", 0600);
      WriteFile("/root/target.txt", "root's own file\n", 0600);
      std::filesystem::remove_all("/Users/user");
      unlink("/Library/Build/pipe.sh");
      WriteFile(archive, "the old archive");
      testsupport::ChownTree("/Users/user", kUser);
      c.plant();
      const std::vector<std::string> planted = Names(pack);
      const int status = RunToolWatched(
          {MKSCRIPTZIP_PATH, archive, "Purgona_Case_Key=" + c.source}, "/said.txt");
      const std::string said = testsupport::ReadFile("/said.txt");
      EXPECT_EQ(std::string::npos, said.find(VELMORA_UNINSTALL_SCRIPT_PASSWORD));
      EXPECT_EQ(testsupport::ReadFile("/root/secret.txt"), "root's secret\n");
      EXPECT_EQ(testsupport::ReadFile("/root/target.txt"), "root's own file\n");
      EXPECT_EQ(Names(pack), planted);
      if (!c.says.empty()) {
        EXPECT_EQ(1, status);
        EXPECT_EQ(0u, said.find(c.says)) << said;
        EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
        EXPECT_EQ("the old archive", testsupport::ReadFile(archive));
        continue;
      }
      EXPECT_EQ(0, status) << said;
      struct stat st;
      ASSERT_EQ(0, lstat(archive.c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(0644u, st.st_mode & 07777);
      EXPECT_EQ(0u, testsupport::ReadFile(archive).find("PK\x03\x04"));
    }
  });
}

// mkarchive ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT while it writes removes its new file
// and ends by that signal: the old archive stays byte for byte, with nothing beside it. The
// signal is sent once the new file appears; the entry (64 MiB) keeps the tool writing long
// after that.
TEST(ArchiveTool, ASignalLeavesTheOldArchiveAndNoNewFile) {
  TempFolder dir;
  {
    const int big = open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_LE(0, big);
    ASSERT_EQ(0, ftruncate(big, 64 << 20));
    close(big);
  }
  const std::string archive = dir / "x.dat";
  for (const int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(ending));
    WriteFile(archive, "the old archive");
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_LE(0, watch);
    ASSERT_LE(0, inotify_add_watch(watch, dir.path().c_str(), IN_CREATE));
    const pid_t child = fork();
    ASSERT_LE(0, child);
    if (child == 0) {
      // As a shell starts it in the foreground: every ending signal at its default, none held.
      for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      execl(MKARCHIVE_PATH, MKARCHIVE_PATH, "--unchecked", archive.c_str(), "big",
            (dir / "big").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The new file's creation, as the folder reports it.
    bool made = false;
    alignas(struct inotify_event) char events[4096];
    while (!made) {
      struct pollfd ready = {watch, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(testsupport::kHangLimit.count() * 1000)) <= 0) break;
      const ssize_t length = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind(".x.dat.", 0) == 0) made = true;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    close(watch);
    EXPECT_TRUE(made);
    kill(child, ending);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending) << status;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"big", "x.dat"}));
    EXPECT_EQ("the old archive", testsupport::ReadFile(archive));
  }
}

// An archive named tables.dat is written only when the framework would load it: otherwise each
// fault is named on a line of standard error, the status is 1 and nothing is left behind. The
// tables' XML is checked as well-formed, each fault named with its line and column, never
// taken for tables missing; a source in UTF-16 or UTF-32 is named as such, with the
// conversion. --unchecked writes it as given; entries are found regardless of case, as the
// reader finds them.
TEST(ArchiveTool, WritesOnlyTablesTheFrameworkLoads) {
  TempFolder dir;
  const std::string tables = "<ImplementationsForMethods/><Implementations/><Methods/>";
  const std::string good = "<Data><Tables>" + tables + "<Inputs/></Tables></Data>";
  WriteFile(dir / "good.xml", good);
  // A comment that holds a comment, the rest of the tables after it: TinyXML ends the first at
  // its first "-->" and the document at the text after it.
  WriteFile(dir / "dashes.xml", "<!-- old <!-- note --> -->\n" + good);
  WriteFile(dir / "mismatch.xml",
            "<Data>\n  <Tables>" + tables + "\n    <Inputs>\n  </Tables>\n</Data>");
  WriteFile(dir / "utf16.xml", Widened(good, 2, false, "\xff\xfe"));
  WriteFile(dir / "utf16be.xml", Widened(good, 2, true, ""));
  WriteFile(dir / "utf32.xml", Widened(good, 4, false, ""));
  WriteFile(dir / "says-utf16.xml", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + good);
  WriteFile(dir / "noinputs.xml", "<Data><Tables>" + tables + "</Tables></Data>");
  WriteFile(dir / "twice.xml", "<Data><Tables>" + tables + "<Inputs/><Methods/></Tables></Data>");
  WriteFile(dir / "notxml.xml", "<Data><Tables>");
  WriteFile(dir / "latin1.xml", "<Data>\n<!-- caf\xe9 -->\n<Tables>" + tables + "<Inputs/></Tables></Data>");
  WriteFile(dir / "declared.xml",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Data Name=\"caf\xe9\"><Tables>" + tables +
                "<Inputs/></Tables></Data>");
  WriteFile(dir / "VERSION", "4.2\n");
  WriteFile(dir / "latin1-version", "4.2 \xe9\n");
  const std::string archive = dir / "tables.dat";
  const std::string said = dir / "said.txt";
  auto command = [&](const std::vector<std::string>& entries, bool unchecked) {
    std::vector<std::string> argv = {MKARCHIVE_PATH};
    if (unchecked) argv.push_back("--unchecked");
    argv.push_back(archive);
    for (size_t i = 0; i < entries.size(); i += 2) {
      argv.push_back(entries[i]);
      argv.push_back(dir / entries[i + 1]);
    }
    return argv;
  };

  const struct {
    const char* name;
    std::vector<std::string> entries;  // entry name, source file in dir
    std::vector<std::string> says;     // each a line of standard error
  } refused[] = {
      {"no VERSION entry", {"tables_mac.xml", "good.xml"}, {"no entry VERSION"}},
      {"no tables entry", {"VERSION", "VERSION"}, {"no entry tables_mac.xml"}},
      {"neither", {"notes.txt", "VERSION"}, {"no entry tables_mac.xml", "no entry VERSION"}},
      {"no Inputs table",
       {"tables_mac.xml", "noinputs.xml", "VERSION", "VERSION"},
       {"table Inputs (/Data/Tables/Inputs) is missing in entry tables_mac.xml (" +
        dir / "noinputs.xml" + ")"}},
      {"the Methods table twice",
       {"tables_mac.xml", "twice.xml", "VERSION", "VERSION"},
       {"table Methods (/Data/Tables/Methods) is there 2 times"}},
      {"not XML",
       {"tables_mac.xml", "notxml.xml", "VERSION", "VERSION"},
       {dir / "notxml.xml" +
        ": line 1, column 15: the text ends inside the element <Tables> (line 1, column 7)"}},
      {"a comment holding \"--\"",
       {"tables_mac.xml", "dashes.xml", "VERSION", "VERSION"},
       {dir / "dashes.xml" + ": line 1, column 12: \"--\" inside a comment (a comment holds "
                             "\"--\" only in its closing \"-->\")"}},
      {"a mismatched tag",
       {"tables_mac.xml", "mismatch.xml", "VERSION", "VERSION"},
       {dir / "mismatch.xml" + ": line 4, column 3: end tag </Tables> does not match the start "
                               "tag <Inputs> (line 3, column 5)"}},
      {"UTF-16 with a byte-order mark",
       {"tables_mac.xml", "utf16.xml", "VERSION", "VERSION"},
       {dir / "utf16.xml" + ": the text is UTF-16LE (it begins with a byte-order mark), not "
                            "UTF-8: convert it with iconv -f UTF-16 -t UTF-8"}},
      {"UTF-16 without one",
       {"tables_mac.xml", "utf16be.xml", "VERSION", "VERSION"},
       {dir / "utf16be.xml" + ": the text is UTF-16BE (by the NUL bytes of its first "
                              "characters), not UTF-8: convert it with iconv -f UTF-16BE -t UTF-8"}},
      {"UTF-32", {"tables_mac.xml", "utf32.xml", "VERSION", "VERSION"},
       {dir / "utf32.xml" + ": the text is UTF-32LE (by the NUL bytes of its first characters), "
                            "not UTF-8: convert it with iconv -f UTF-32LE -t UTF-8"}},
      {"UTF-8 declared as UTF-16",
       {"tables_mac.xml", "says-utf16.xml", "VERSION", "VERSION"},
       {dir / "says-utf16.xml" + ": line 1, column 21: the declaration says encoding=\"UTF-16\", "
                                 "but the text is UTF-8 (make it encoding=\"UTF-8\")"}},
      // The loader refuses a text that is not UTF-8, whatever its XML declaration says.
      {"a Latin-1 byte", {"tables_mac.xml", "latin1.xml", "VERSION", "VERSION"},
       {dir / "latin1.xml" + ": byte 15 (line 2) is not UTF-8"}},
      {"a Latin-1 file that says so", {"tables_mac.xml", "declared.xml", "VERSION", "VERSION"},
       {dir / "declared.xml" + ": byte 59 (line 2) is not UTF-8"}},
      {"a Latin-1 version text", {"tables_mac.xml", "good.xml", "VERSION", "latin1-version"},
       {dir / "latin1-version" + ": byte 4 (line 1) is not UTF-8"}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(1, RunProgram(command(c.entries, false), "", said));
    const std::string text = testsupport::ReadFile(said);
    for (const std::string& fault : c.says)
      EXPECT_NE(std::string::npos, text.find("mkarchive: " + archive + " not written: " + fault))
          << text;
    EXPECT_EQ(c.says.size(), static_cast<size_t>(std::count(text.begin(), text.end(), '\n')))
        << text;
    EXPECT_NE(0, access(archive.c_str(), F_OK));
    for (const std::string& name : Names(dir.path())) EXPECT_NE('.', name[0]) << name;
    EXPECT_EQ(0, RunProgram(command(c.entries, true)));
    EXPECT_EQ(0, unlink(archive.c_str()));
  }

  ASSERT_EQ(0, RunProgram(command({"Tables_Mac.xml", "good.xml", "version", "VERSION"}, false)));
  std::wstring version;
  EXPECT_EQ(0, CArchiveLib(Widen(archive)).ExtractTextCompressedAndEncrypted(L"VERSION", version,
                                                                              L""));
  EXPECT_EQ(L"4.2\n", version);
}

// Whatever the archive is called, every entry is checked as the reader reads it (a script in
// Latin-1 would be refused by the script host) and an entry named tables_mac.xml as the
// tables; only a tables.dat must hold both its entries. Names are compared as the Mac's volumes
// compare them: TABLES.DAT is the tables.dat the library then reads.
TEST(ArchiveTool, ChecksEveryEntryWhateverTheArchiveIsCalled) {
  TempFolder dir;
  WriteFile(dir / "good.xml",
            "<Data><Tables><ImplementationsForMethods/><Implementations/><Methods/><Inputs/>"
            "</Tables></Data>");
  WriteFile(dir / "Latin1.lua", "-- caf\xe9\nreturn 1\n");
  WriteFile(dir / "Plain.lua", "return 1\n");
  WriteFile(dir / "notxml.xml", "<Data><Tables>");
  WriteFile(dir / "utf16.lua", Widened("return 1\n", 2, false, "\xff\xfe"));
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::string says;  // standard error
  } refused[] = {
      {"a Latin-1 script",
       {MKARCHIVE_PATH, dir / "scpt.dat", "Plain", dir / "Plain.lua", "Latin1", dir / "Latin1.lua"},
       "mkarchive: " + dir / "scpt.dat" + " not written: " + dir / "Latin1.lua" +
           ": byte 6 (line 1) is not UTF-8\n"},
      {"a UTF-16 script",
       {MKARCHIVE_PATH, dir / "scpt.dat", "Script", dir / "utf16.lua"},
       "mkarchive: " + dir / "scpt.dat" + " not written: " + dir / "utf16.lua" +
           ": the text is UTF-16LE (it begins with a byte-order mark), not UTF-8: convert it with "
           "iconv -f UTF-16 -t UTF-8\n"},
      {"tables in an archive of another name",
       {MKARCHIVE_PATH, dir / "other.dat", "Tables_Mac.xml", dir / "notxml.xml"},
       "mkarchive: " + dir / "other.dat" + " not written: " + dir / "notxml.xml" +
           ": line 1, column 15: the text ends inside the element <Tables> (line 1, column 7)\n"},
      {"tables in a TABLES.DAT",
       {MKARCHIVE_PATH, dir / "TABLES.DAT", "TABLES_MAC.XML", dir / "notxml.xml"},
       "mkarchive: " + dir / "TABLES.DAT" + " not written: no entry VERSION (the tables' version "
       "text)\nmkarchive: " + dir / "TABLES.DAT" + " not written: " + dir / "notxml.xml" +
           ": line 1, column 15: the text ends inside the element <Tables> (line 1, column 7)\n"},
      {"a Tables.Dat without its version text",
       {MKARCHIVE_PATH, dir / "Tables.Dat", "tables_mac.xml", dir / "good.xml"},
       "mkarchive: " + dir / "Tables.Dat" + " not written: no entry VERSION (the tables' version "
       "text)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(1, RunProgram(c.argv, "", dir / "said.txt"));
    EXPECT_EQ(c.says, testsupport::ReadFile(dir / "said.txt"));
    EXPECT_NE(0, access(c.argv[1].c_str(), F_OK));
  }
  EXPECT_EQ(0, RunProgram({MKARCHIVE_PATH, dir / "scpt.dat", "Plain", dir / "Plain.lua"}));
}

// An entry whose text is not UTF-8 throughout fails both forms with -40, the text untouched,
// and the trail names the archive, the entry and the first bad byte by its offset and line; the
// bytes after the first NUL byte are not the text. Never a locale's reading or an empty text.
TEST(ArchiveLib, TextsThatAreNotUtf8FailNamingTheByte) {
  const std::string longLines = std::string(1000, 'x') + "\n" + std::string(37, 'y') + "\n";
  const struct {
    const char* name;
    std::string text;
    const char* fault;  // nullptr: read as it is, up to the first NUL byte
  } cases[] = {
      {"a Latin-1 byte", "line one\ncaf\xe9 au lait\n", "byte 12 (line 2) is not UTF-8"},
      {"past whole words of ASCII", longLines + "\xff", "byte 1039 (line 3) is not UTF-8"},
      {"a surrogate", "a surrogate \xed\xa0\x80", "byte 12 (line 1) is not UTF-8"},
      {"cut off inside a sequence", "ends inside \xe2\x9c", "byte 12 (line 1) is not UTF-8"},
      {"an overlong form", "overlong \xc0\xaf", "byte 9 (line 1) is not UTF-8"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "byte 0 (line 1) is not UTF-8"},
      {"after the first NUL byte", std::string("fine\0\xff", 6), nullptr},
  };
  TempFolder dir;
  std::vector<ZipEntrySpec> entries;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
    entries.push_back({"t" + std::to_string(i), EncryptedEntry(cases[i].text)});
  const std::string path = dir / "texts.zip";
  WriteZip(path, entries);
  CArchiveLib archive(Widen(path));
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::wstring entry = L"t" + std::to_wstring(i);
    std::wstring wide = L"untouched";
    std::string narrow = "untouched";
    CErrorInfo::clear();
    if (c.fault == nullptr) {
      EXPECT_EQ(0, archive.ExtractTextCompressedAndEncrypted(entry, wide, L""));
      EXPECT_EQ(0, archive.ExtractUtf8CompressedAndEncrypted(entry, narrow, L""));
      EXPECT_EQ(L"fine", wide);
      EXPECT_EQ("fine", narrow);
      continue;
    }
    const std::string line =
        path + ": entry t" + std::to_string(i) + ": " + c.fault + " : 0";
    for (int form = 0; form < 2; form++) {
      const int result = form == 0 ? archive.ExtractTextCompressedAndEncrypted(entry, wide, L"")
                                   : archive.ExtractUtf8CompressedAndEncrypted(entry, narrow, L"");
      EXPECT_EQ(-40, result);
      int code = 0;
      std::wstring trail;
      CErrorInfo::toString(code, trail);
      EXPECT_EQ(-40, code);
      EXPECT_NE(std::wstring::npos, trail.find(Widen(line))) << trail;
      CErrorInfo::clear();
    }
    EXPECT_EQ(L"untouched", wide);
    EXPECT_EQ("untouched", narrow);
  }
}

// The UTF-8 form of an entry, copied or held in the decoder's buffer, is what its wide form
// turns back into, for well-formed texts (the bytes themselves, a large one included), an
// incomplete sequence at the end, an embedded NUL byte and ill-formed bytes alike; a failure is
// the same failure.
TEST(ArchiveLib, Utf8FormIsTheWideFormNarrowed) {
  std::mt19937 random(25);
  std::vector<std::string> texts = {
      "Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93",
      "plain ASCII text longer than eight bytes, to be skipped in words",
      "0123456\xc3\xa4" "89abcdef\xf0\x9f\x98\x80" "tail",
      "ends inside a sequence \xe2\x9c",
      std::string("before\0after", 12),
      "ill-formed \xc3( here",
      "a surrogate \xed\xa0\x80 here",
      "overlong \xc0\xaf",
      "",
  };
  for (int i = 0; i < 20; i++) {
    std::string bytes(1 + random() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 3 == 0 ? 0x80 + random() % 0x80 : 'a');
    texts.push_back(bytes);
  }
  // Past the size whose buffers the coder maps as pages of their own, both ways.
  std::string large;
  for (int i = 0; large.size() < 1100 * 1024; i++) large += "<Row Id=\"" + std::to_string(i) + "\"/>\n";
  texts.push_back(large);
  TempFolder dir;
  std::vector<ZipEntrySpec> entries;
  for (size_t i = 0; i < texts.size(); i++) {
    entries.push_back({"t" + std::to_string(i), EncryptedEntry(texts[i])});
  }
  entries.push_back({"plain.txt", "not a container"});
  WriteZip(dir / "texts.zip", entries);
  CArchiveLib archive(Widen(dir / "texts.zip"));
  for (size_t i = 0; i <= texts.size(); i++) {
    const std::wstring entry = i < texts.size() ? L"t" + std::to_wstring(i) : L"plain.txt";
    SCOPED_TRACE(i);
    std::wstring wide = L"untouched";
    std::string narrow = "untouched";
    const int wideResult = archive.ExtractTextCompressedAndEncrypted(entry, wide, L"");
    const int narrowResult = archive.ExtractUtf8CompressedAndEncrypted(entry, narrow, L"");
    EXPECT_EQ(wideResult, narrowResult);
    CArchiveText held;
    EXPECT_EQ(wideResult, archive.ExtractUtf8CompressedAndEncrypted(entry, held, L""));
    if (wideResult == 0) {
      EXPECT_EQ(CStringUtils::WStringToString(wide), narrow);
      EXPECT_EQ(narrow, held.c_str());
    } else {
      EXPECT_EQ("untouched", narrow);
      EXPECT_STREQ("", held.c_str());
    }
  }
  CErrorInfo::clear();
}
