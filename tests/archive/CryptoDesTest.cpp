#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "CryptoDES.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "ZipFixtures.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

const char* const kPass = "TESTER_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456";

std::string Seal(const std::string& plain, const std::string& pass = kPass) {
  CryptoDES des;
  std::string out;
  EXPECT_TRUE(des.Crypt_From_Data_To_Data(pass, plain, out));
  return out;
}

// Opens a container; false when it is refused.
bool Open(const std::string& container, std::string& plain, const std::string& pass = kPass) {
  CryptoDES des;
  std::string copy = container;
  unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
  int length = -5;
  if (!des.Decrypt_From_Data_To_Data(pass, &copy[0], static_cast<int>(copy.size()), &out, length)) {
    EXPECT_EQ(reinterpret_cast<unsigned char*>(0x1), out);
    EXPECT_EQ(-5, length);
    return false;
  }
  plain.assign(reinterpret_cast<char*>(out), static_cast<size_t>(length));
  EXPECT_EQ(0, out[length]);
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

TEST(CryptoDes, ContainerLayoutAndRoundTrip) {
  const struct {
    size_t plainLength;
    size_t containerLength;
    int pad;
  } cases[] = {{0, 18, 0}, {8, 26, 0}, {9, 34, 7}, {10, 34, 6}, {1000, 1018, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plainLength);
    std::string plain;
    for (size_t i = 0; i < c.plainLength; i++) plain += static_cast<char>(i * 37 + 11);
    std::string sealed = Seal(plain);
    ASSERT_EQ(c.containerLength, sealed.size());
    EXPECT_EQ("DES_ENCRYPTED_DAT", sealed.substr(0, 17));
    EXPECT_EQ(c.pad, sealed[17]);
    std::string back;
    ASSERT_TRUE(Open(sealed, back));
    EXPECT_EQ(plain, back);
    // The data form toggles: applied to a container it opens it.
    EXPECT_EQ(plain, Seal(sealed));
  }
}

TEST(CryptoDes, KeyComesFromTheFirst32CharactersOfThePassPhrase) {
  const std::string plain = "some table text";
  const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  EXPECT_EQ(Seal(plain, a + "first tail"), Seal(plain, a + "another, longer tail"));
  EXPECT_NE(Seal(plain, a), Seal(plain, a.substr(0, 31) + "6"));
  EXPECT_NE(Seal(plain, "short"), Seal(plain, "shorT"));
  // A wrong pass phrase still opens the container, to garbage.
  std::string back;
  ASSERT_TRUE(Open(Seal(plain), back, "wrong"));
  EXPECT_EQ(plain.size(), back.size());
  EXPECT_NE(plain, back);
}

TEST(CryptoDes, OnlyWellFormedContainersAreOpened) {
  const std::string sig = "DES_ENCRYPTED_DAT";
  const std::string block(8, 'x');
  const struct {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"no signature", "PLAIN TEXT"},
      {"signature alone", sig},
      {"signature cut short", sig.substr(0, 16)},
      {"pad count 8", sig + '\x08' + block},
      {"pad count 255", sig + '\xFF' + block},
      {"padding without blocks", sig + '\x03'},
      {"partial block", sig + '\x00' + block + "abc"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    std::string plain;
    EXPECT_FALSE(Open(c.bytes, plain));
    // The data form reads no more than the whole blocks present either.
    Seal(c.bytes);
  }
}

// The cipher is part of the stored archives: its results must never change.
TEST(CryptoDes, CipherCoreIsStable) {
  unsigned char key[64];
  unsigned char block[64];
  const uint64_t k = 0x0123456789ABCDEFULL;
  const uint64_t p = 0x4E6F772069732074ULL;
  for (int i = 0; i < 64; i++) {
    key[i] = (k >> (63 - i)) & 1;
    block[i] = (p >> (63 - i)) & 1;
  }
  des core;
  core.initialize(key);
  core.encrypt_decrypt(block, 1);
  uint64_t c = 0;
  for (int i = 0; i < 64; i++) c = (c << 1) | block[i];
  EXPECT_EQ(0x4787D8324250A9EAULL, c);
  core.encrypt_decrypt(block, 0);
  uint64_t back = 0;
  for (int i = 0; i < 64; i++) back = (back << 1) | block[i];
  EXPECT_EQ(p, back);
}

TEST(CryptoDes, TextCipherIsStandardDes) {
  // The classic worked example of DES.
  Des des(0x133457799BBCDFF1ULL);
  const std::string plain("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8);
  std::string cipher = des.Encrypt(plain.c_str());
  EXPECT_EQ("85E813540F0AB405", Hex(cipher));
  EXPECT_EQ(plain, des.Decrypt(cipher.data(), cipher.size()));

  CryptoDES crypto;
  std::string sealed;
  std::string opened;
  ASSERT_TRUE(crypto.Encrypt_From_Data_To_Data_P2PDB("peer list", sealed));
  EXPECT_EQ(16u, sealed.size());
  ASSERT_TRUE(crypto.Decrypt_From_Data_To_Data_P2PDB(sealed, opened));
  EXPECT_EQ("peer list       ", opened);
  EXPECT_FALSE(crypto.Decrypt_From_Data_To_Data_P2PDB("odd", opened));
}

TEST(CryptoDes, FileForms) {
  TempFolder dir;
  const std::string plainPath = dir / "plain.txt";
  const std::string sealedPath = dir / "sealed.dat";
  const std::string openedPath = dir / "opened.txt";
  WriteFile(plainPath, "file text");
  CryptoDES des;
  EXPECT_FALSE(des.IsFileValid(plainPath));
  EXPECT_FALSE(des.IsFileValid(dir / "missing"));
  std::string out;
  EXPECT_EQ(-1, CryptoDES::Crypt_From_File_To_Data(kPass, plainPath, out));
  EXPECT_FALSE(des.Decrypt_From_File_To_File(kPass, plainPath, openedPath));

  ASSERT_TRUE(des.Crypt_From_File_To_File(kPass, plainPath, sealedPath));
  EXPECT_TRUE(des.IsFileValid(sealedPath));
  ASSERT_TRUE(des.Decrypt_From_File_To_File(kPass, sealedPath, openedPath));
  EXPECT_EQ("file text", ReadFile(openedPath));
  ASSERT_TRUE(des.Decrypt_From_File_To_Data(kPass, sealedPath, out));
  EXPECT_EQ("file text", out);
  EXPECT_EQ(0, CryptoDES::Crypt_From_File_To_Data(kPass, sealedPath, out));
  EXPECT_EQ("file text", out);
  ASSERT_TRUE(des.Crypt_From_Data_To_File(kPass, "direct", sealedPath));
  ASSERT_TRUE(des.Decrypt_From_File_To_Data(kPass, sealedPath, out));
  EXPECT_EQ("direct", out);
  EXPECT_FALSE(des.Crypt_From_File_To_File(kPass, dir / "missing", sealedPath));
}

// Inputs must be regular files (a pipe is refused at once, not waited on); an output file is
// replaced whole with its mode kept, and a link at the output is refused, its target untouched.
TEST(CryptoDes, FileFormsRefusePipesAndOutputLinks) {
  TempFolder dir;
  const std::string plainPath = dir / "plain.txt";
  const std::string sealedPath = dir / "sealed.dat";
  WriteFile(plainPath, "file text");
  CryptoDES des;
  ASSERT_TRUE(des.Crypt_From_File_To_File(kPass, plainPath, sealedPath));

  const std::string pipePath = dir / "pipe";
  ASSERT_EQ(0, mkfifo(pipePath.c_str(), 0600));
  std::string out;
  EXPECT_FALSE(des.IsFileValid(pipePath));
  EXPECT_EQ(-1, CryptoDES::Crypt_From_File_To_Data(kPass, pipePath, out));
  EXPECT_FALSE(des.Crypt_From_File_To_File(kPass, pipePath, dir / "out"));

  const std::string openedPath = dir / "opened.txt";
  WriteFile(openedPath, "old", 0640);
  ASSERT_TRUE(des.Decrypt_From_File_To_File(kPass, sealedPath, openedPath));
  EXPECT_EQ("file text", ReadFile(openedPath));
  struct stat st;
  ASSERT_EQ(0, stat(openedPath.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);

  WriteFile(dir / "victim", "keep");
  ASSERT_EQ(0, symlink("victim", (dir / "link").c_str()));
  EXPECT_FALSE(des.Decrypt_From_File_To_File(kPass, sealedPath, dir / "link"));
  EXPECT_FALSE(des.Crypt_From_Data_To_File(kPass, "direct", dir / "link"));
  EXPECT_EQ("keep", ReadFile(dir / "victim"));
}
