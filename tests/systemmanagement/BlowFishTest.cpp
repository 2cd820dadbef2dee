// CBlowFish against the published vectors, and the buffer modes' chaining and length rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BlowFish.h"

namespace {

std::vector<unsigned char> Hex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

std::string ToHex(const std::vector<unsigned char>& bytes) { return ToHex(bytes.data(), bytes.size()); }

CBlowFish Cipher(const std::vector<unsigned char>& key, const SBlock& chain = SBlock()) {
  return CBlowFish(key.data(), key.size(), chain);
}

// The key and chain of the published chaining-mode vectors, and their 28-character text.
const char kModeKey[] = "0123456789ABCDEFF0E1D2C3B4A59687";
const SBlock kModeChain(0xFEDCBA98U, 0x76543210U);
const char kModeText[] = "7654321 Now is the time for ";

std::vector<unsigned char> ModeText(size_t length) {
  std::vector<unsigned char> text(length, 0);
  std::memcpy(text.data(), kModeText, std::strlen(kModeText) < length ? std::strlen(kModeText) : length);
  return text;
}

TEST(BlowFish, PublishedBlockVectorsAndTheirInverse) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Vector kVectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      // Keys of other lengths: 1, 8, 16 and 24 bytes of the published key-schedule series.
      {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
      {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
      {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
      {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
  };
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(std::string(v.key) + " " + v.plain);
    const CBlowFish cipher = Cipher(Hex(v.key));
    std::vector<unsigned char> block = Hex(v.plain);
    cipher.Encrypt(block.data(), block.size());
    EXPECT_EQ(v.cipher, ToHex(block));
    cipher.Decrypt(block.data(), block.size());
    EXPECT_EQ(v.plain, ToHex(block));
    // The block form agrees with the buffer form.
    const std::vector<unsigned char> plain = Hex(v.plain);
    SBlock one((plain[0] << 24) | (plain[1] << 16) | (plain[2] << 8) | plain[3],
               (plain[4] << 24) | (plain[5] << 16) | (plain[6] << 8) | plain[7]);
    cipher.Encrypt(one);
    unsigned char out[8];
    for (int i = 0; i < 4; ++i) {
      out[i] = static_cast<unsigned char>(one.m_uil >> (24 - 8 * i));
      out[4 + i] = static_cast<unsigned char>(one.m_uir >> (24 - 8 * i));
    }
    EXPECT_EQ(v.cipher, ToHex(out, 8));
  }
}

TEST(BlowFish, PublishedChainingVectorsRepeatOnOneObject) {
  struct Mode {
    int mode;
    size_t length;
    const char* cipher;
  };
  const Mode kModes[] = {
      {CBlowFish::CBC, 32,
       "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC"},
      {CBlowFish::CFB, 24, "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200"},
      {CBlowFish::ECB, 16, "2AFD7DAA60626BA38616468CC29CF6E1"},
  };
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.mode);
    const CBlowFish cipher = Cipher(Hex(kModeKey), kModeChain);
    const std::vector<unsigned char> plain = ModeText(m.length);
    // Twice in a row: the object's chain does not advance between calls.
    for (int round = 0; round < 2; ++round) {
      std::vector<unsigned char> out(m.length, 0);
      cipher.Encrypt(plain.data(), out.data(), out.size(), m.mode);
      EXPECT_EQ(m.cipher, ToHex(out));
      std::vector<unsigned char> back(m.length, 0);
      cipher.Decrypt(out.data(), back.data(), back.size(), m.mode);
      EXPECT_EQ(ToHex(plain), ToHex(back));
      // In place gives the same.
      std::vector<unsigned char> inPlace = plain;
      cipher.Encrypt(inPlace.data(), inPlace.size(), m.mode);
      EXPECT_EQ(m.cipher, ToHex(inPlace));
    }
  }
}

TEST(BlowFish, UnknownModeIsElectronicCodebook) {
  const CBlowFish cipher = Cipher(Hex(kModeKey), kModeChain);
  std::vector<unsigned char> ecb = ModeText(24), other = ModeText(24);
  cipher.Encrypt(ecb.data(), ecb.size(), CBlowFish::ECB);
  cipher.Encrypt(other.data(), other.size(), 5);
  EXPECT_EQ(ToHex(ecb), ToHex(other));
  cipher.Decrypt(other.data(), other.size(), 5);
  EXPECT_EQ(ToHex(ModeText(24)), ToHex(other));
}

TEST(BlowFish, OnlyTheFirstFiftySixKeyBytesCount) {
  std::vector<unsigned char> key56(56), longKey(140), otherTail(140);
  for (size_t i = 0; i < 140; ++i) {
    if (i < 56) key56[i] = static_cast<unsigned char>('0' + i % 10);
    longKey[i] = static_cast<unsigned char>('0' + i % 10);
    otherTail[i] = i < 56 ? longKey[i] : static_cast<unsigned char>('9' - i % 10);
  }
  std::vector<unsigned char> a = ModeText(32), b = ModeText(32), c = ModeText(32), d = ModeText(32);
  Cipher(key56).Encrypt(a.data(), a.size());
  Cipher(longKey).Encrypt(b.data(), b.size());
  Cipher(otherTail).Encrypt(c.data(), c.size());
  EXPECT_EQ(ToHex(a), ToHex(b));
  EXPECT_EQ(ToHex(a), ToHex(c));
  // The 56th byte still counts.
  otherTail[55] ^= 1;
  Cipher(otherTail).Encrypt(d.data(), d.size());
  EXPECT_NE(ToHex(a), ToHex(d));
}

TEST(BlowFish, EmptyKeyComplainsAndReadsNoKeyByte) {
  testing::internal::CaptureStdout();
  const CBlowFish empty(nullptr, 0, SBlock());
  EXPECT_EQ("Incorrect key length", testing::internal::GetCapturedStdout());
  // The schedule of the initial values alone: a single zero byte mixes nothing in.
  const unsigned char zero = 0;
  const CBlowFish zeroKey(&zero, 1, SBlock());
  std::vector<unsigned char> a = ModeText(16), b = ModeText(16);
  empty.Encrypt(a.data(), a.size());
  zeroKey.Encrypt(b.data(), b.size());
  EXPECT_EQ(ToHex(b), ToHex(a));
  empty.Decrypt(a.data(), a.size());
  EXPECT_EQ(ToHex(ModeText(16)), ToHex(a));
}

TEST(BlowFish, PartialBlocksAreLeftAndComplainedAbout) {
  const CBlowFish cipher = Cipher(Hex("FEDCBA9876543210"));
  struct Case {
    size_t length;
    bool complains;
  };
  const Case kCases[] = {{12, true}, {16, false}, {0, true}, {7, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    std::vector<unsigned char> buffer = Hex("0123456789ABCDEFA1A2A3A4A5A6A7A8");
    std::vector<unsigned char> out(buffer.size(), 0xEE);
    testing::internal::CaptureStdout();
    cipher.Encrypt(buffer.data(), out.data(), c.length);
    cipher.Encrypt(buffer.data(), c.length);
    EXPECT_EQ(c.complains ? "Incorrect buffer lengthIncorrect buffer length" : "",
              testing::internal::GetCapturedStdout());
    const size_t whole = c.length / 8 * 8;
    if (whole >= 8) {
      EXPECT_EQ("0ACEAB0FC6A0A28D", ToHex(buffer.data(), 8));
    }
    // Past the last whole block: the in-place form leaves the bytes, the two-buffer form does
    // not write them.
    const std::vector<unsigned char> original = Hex("0123456789ABCDEFA1A2A3A4A5A6A7A8");
    EXPECT_EQ(ToHex(original.data() + whole, original.size() - whole),
              ToHex(buffer.data() + whole, buffer.size() - whole));
    EXPECT_EQ(std::string(2 * (out.size() - whole), 'E'),
              ToHex(out.data() + whole, out.size() - whole));
    EXPECT_EQ(ToHex(buffer.data(), whole), ToHex(out.data(), whole));
  }
}

}  // namespace
