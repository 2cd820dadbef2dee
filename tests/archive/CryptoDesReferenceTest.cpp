// The container cipher works on whole words; its output must stay byte for byte what the
// bit-by-bit form (kept here as the reference) gives, since stored archives depend on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "ArchiveLib.h"
#include "CryptoDES.h"
#include "PeluxTypes.h"
#include "VelmoraBuildSecrets.h"

namespace {

// ---- the reference: the cipher on bit-bytes, one byte per bit ----

const unsigned char kExpansion[24] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,
                                      8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17};
const unsigned char kPBox[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
const unsigned char kCompression[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                        23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                        41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                        44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
const int kShift[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const unsigned char kSBox[4][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0,  15, 7,  4, 14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9, 7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5,  0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14}};

struct ReferenceCipher {
  unsigned char subkeys[16][48];

  void initialize(const unsigned char* key) {
    unsigned char cd[56];
    std::memcpy(cd, key, 56);
    for (int r = 0; r < 16; r++) {
      for (int shift = 0; shift < kShift[r]; shift++) {
        unsigned char c0 = cd[0];
        std::memmove(cd, cd + 1, 27);
        cd[27] = c0;
        unsigned char d0 = cd[28];
        std::memmove(cd + 28, cd + 29, 27);
        cd[55] = d0;
      }
      for (int j = 0; j < 48; j++) subkeys[r][j] = cd[kCompression[j] - 1];
    }
  }

  // The S-box lookup of the format: a byte offset into the table in bit form (four bits per
  // entry), eight bits read from there.
  static unsigned char sboxBit(int g, int offset) {
    return (kSBox[g][offset / 4] >> (3 - offset % 4)) & 1;
  }

  void cipher(unsigned char* block, int forward) {
    for (int r = 0; r < 16; r++) {
      const unsigned char* k = subkeys[forward ? r : 15 - r];
      unsigned char x[24];
      for (int i = 0; i < 24; i++) x[i] = k[i] ^ block[32 + kExpansion[i] - 1];
      unsigned char f8[32];
      for (int g = 0; g < 4; g++) {
        const unsigned char* b = x + 6 * g;
        const int index = 32 * b[0] + 16 * b[5] + 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
        for (int t = 0; t < 8; t++) f8[8 * g + t] = sboxBit(g, index + t);
      }
      unsigned char f[32];
      for (int j = 0; j < 32; j++) f[j] = f8[kPBox[j] - 1];
      for (int i = 0; i < 32; i++) {
        if (r < 15) {
          unsigned char right = block[32 + i];
          block[32 + i] = block[i] ^ f[i];
          block[i] = right;
        } else {
          block[i] ^= f[i];
        }
      }
    }
  }

  const char* xmix(const char* text, unsigned char* accumulator, uint64_t mixer) {
    for (int c = 0; c < 8; c++) {
      unsigned char ch = static_cast<unsigned char>(*text);
      if (ch != 0) text++;
      for (int b = 0; b < 8; b++) accumulator[8 * c + b] ^= (ch >> (7 - b)) & 1;
    }
    unsigned char key[64];
    for (int i = 0; i < 64; i++) key[i] = (mixer >> (63 - i)) & 1;
    initialize(key);
    cipher(accumulator, 1);
    return text;
  }

  void password(const char* pass) {
    unsigned char accumulator[64] = {0};
    const char* p = xmix(pass, accumulator, VELMORA_ARCHIVE_MIXER1);
    p = xmix(p, accumulator, VELMORA_ARCHIVE_MIXER2);
    p = xmix(p, accumulator, VELMORA_ARCHIVE_MIXER3);
    xmix(p, accumulator, VELMORA_ARCHIVE_MIXER4);
    initialize(accumulator);
  }

  std::string blocks(const std::string& data, int forward) {
    std::string out;
    for (size_t offset = 0; offset < data.size(); offset += 8) {
      unsigned char bits[64] = {0};
      for (size_t i = 0; i < 8 && offset + i < data.size(); i++)
        for (int b = 0; b < 8; b++)
          bits[8 * i + b] = (static_cast<unsigned char>(data[offset + i]) >> (7 - b)) & 1;
      cipher(bits, forward);
      for (int i = 0; i < 8; i++) {
        unsigned char v = 0;
        for (int b = 0; b < 8; b++) v = static_cast<unsigned char>((v << 1) | bits[8 * i + b]);
        out += static_cast<char>(v);
      }
    }
    return out;
  }

  // A container of `plain`, and the plaintext of a well-formed container.
  std::string seal(const std::string& pass, const std::string& plain) {
    password(pass.c_str());
    std::string out(DES_ENCRYPTION_SIGNATURE, 17);
    out += static_cast<char>((0 - plain.size()) & 7);
    return out + blocks(plain, 1);
  }
  std::string open(const std::string& pass, const std::string& container) {
    password(pass.c_str());
    const size_t pad = static_cast<unsigned char>(container[17]);
    std::string plain = blocks(container.substr(18), 0);
    return plain.substr(0, plain.size() - pad);
  }
};

std::string RandomBytes(std::mt19937& random, size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Opened(const std::string& pass, std::string container) {
  CryptoDES des;
  unsigned char* out = nullptr;
  int length = 0;
  if (!des.Decrypt_From_Data_To_Data(pass, &container[0], static_cast<int>(container.size()), &out,
                                     length))
    return "<refused>";
  return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length));
}

TEST(CryptoDesReference, BlocksKeysAndContainersMatchTheBitByBitForm) {
  std::mt19937 random(7336);
  // Single blocks under random keys, both directions.
  for (int i = 0; i < 300; i++) {
    unsigned char key[64];
    unsigned char block[64];
    for (int b = 0; b < 64; b++) {
      key[b] = random() & 1;
      block[b] = random() & 1;
    }
    ReferenceCipher reference;
    reference.initialize(key);
    des core;
    core.initialize(key);
    const int forward = i % 2;
    unsigned char expected[64];
    std::memcpy(expected, block, 64);
    reference.cipher(expected, forward);
    core.encrypt_decrypt(block, forward);
    ASSERT_EQ(0, std::memcmp(expected, block, 64)) << "block " << i;
  }
  // Containers of random texts of every length up to a few blocks and some long ones, under
  // random pass phrases (shorter and longer than the 32 characters used).
  for (int i = 0; i < 200; i++) {
    const std::string pass = RandomBytes(random, 1 + random() % 40);
    std::string passText = pass;
    for (char& c : passText)
      if (c == '\0') c = 'x';
    const size_t length = i < 40 ? static_cast<size_t>(i) : random() % 5000;
    const std::string plain = RandomBytes(random, length);
    ReferenceCipher reference;
    const std::string expected = reference.seal(passText, plain);
    CryptoDES des;
    std::string sealed;
    des.Crypt_From_Data_To_Data(passText, plain, sealed);
    ASSERT_EQ(expected, sealed) << "container " << i;
    ASSERT_EQ(plain, Opened(passText, sealed)) << "container " << i;
    // Random bytes behind a signature open as the reference opens them.
    std::string noise = std::string(DES_ENCRYPTION_SIGNATURE, 17) +
                        static_cast<char>(random() % 8) + RandomBytes(random, 8 * (1 + random() % 20));
    ASSERT_EQ(reference.open(passText, noise), Opened(passText, noise)) << "noise " << i;
  }
}

// The entries of the test archive (built by the archive tool) open as the reference opens them.
TEST(CryptoDesReference, TestArchiveEntries) {
  CArchiveLib archive(std::wstring(ARCHIVE_FIXTURE, ARCHIVE_FIXTURE + strlen(ARCHIVE_FIXTURE)));
  for (const wchar_t* entry : {L"greeting.txt", L"tables_mac.xml", L"VERSION", L"empty.txt"}) {
    typeByteStream bytes;
    ASSERT_EQ(0, archive.ExtractBin(entry, bytes, L""));
    const std::string container(reinterpret_cast<const char*>(bytes.getPtr()), bytes.getSize());
    ReferenceCipher reference;
    EXPECT_EQ(reference.open(VELMORA_ARCHIVE_PASSPHRASE, container),
              Opened(VELMORA_ARCHIVE_PASSPHRASE, container));
  }
}

}  // namespace
