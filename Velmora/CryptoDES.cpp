#include "CryptoDES.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FileUtils.h"
#include "VelmoraBuildSecrets.h"

const char DES_ENCRYPTION_SIGNATURE[] = "DES_ENCRYPTED_DAT";

namespace {

const size_t SIGNATURE_LENGTH = 17;
const size_t HEADER_LENGTH = SIGNATURE_LENGTH + 1;

// ---- the tables of DES (one-based bit positions) ----

const unsigned char EXPANSION_PERMUTATION[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr unsigned char PBOX_PERMUTATION[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                            26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                            3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

const unsigned char COMPRESSION_PERMUTATION[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

const int KEY_SHIFT[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const unsigned char PERMUTED_CHOICE_1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const unsigned char INITIAL_PERMUTATION[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

const unsigned char FINAL_PERMUTATION[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// The S-boxes S1 to S8, entry 16 * row + column.
constexpr unsigned char SBOX_VALUES[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// The round function of the container cipher on words: for S-box group g (0 to 3) and the six
// bits n of its expanded and keyed input (first bit most significant), the group's share of
// the permuted round output. It is what the bit-byte steps give: the six bits, taken in the
// order 0 5 1 2 3 4, are a byte offset into the bit-form table, the eight bits found there are
// the group's output, and the P-box moves each to its place.
struct RoundTables {
  uint32_t sp[4][64];
  constexpr RoundTables() : sp() {
    for (int g = 0; g < 4; g++)
      for (int n = 0; n < 64; n++) {
        const int offset = 32 * ((n >> 5) & 1) + 16 * (n & 1) + 8 * ((n >> 4) & 1) +
                           4 * ((n >> 3) & 1) + 2 * ((n >> 2) & 1) + ((n >> 1) & 1);
        uint32_t word = 0;
        for (int j = 0; j < 32; j++) {
          const int source = PBOX_PERMUTATION[j] - 1;  // a bit of the eight-bit group outputs
          if (source / 8 != g) continue;
          const int bit = offset + source % 8;
          if ((SBOX_VALUES[g][bit / 4] >> (3 - bit % 4)) & 1) word |= 1u << (31 - j);
        }
        sp[g][n] = word;
      }
  }
};
constexpr RoundTables ROUND_TABLES;

uint64_t loadBlock(const unsigned char* bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; i++) value = (value << 8) | bytes[i];
  return value;
}

void storeBlock(uint64_t value, unsigned char* bytes) {
  for (int i = 7; i >= 0; i--) {
    bytes[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

// A 64-bit value as 64 bit-bytes, most significant bit first.
struct BitKey {
  unsigned char bits[64];
  constexpr explicit BitKey(uint64_t value) : bits() {
    for (int i = 0; i < 64; i++) bits[i] = (value >> (63 - i)) & 1;
  }
};

// The mixing keys of the key derivation: key material of the archive format.
const BitKey MIXER1(VELMORA_ARCHIVE_MIXER1);
const BitKey MIXER2(VELMORA_ARCHIVE_MIXER2);
const BitKey MIXER3(VELMORA_ARCHIVE_MIXER3);
const BitKey MIXER4(VELMORA_ARCHIVE_MIXER4);

bool hasSignature(const char* data, size_t length) {
  return data != nullptr && length >= SIGNATURE_LENGTH &&
         std::memcmp(data, DES_ENCRYPTION_SIGNATURE, SIGNATURE_LENGTH) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The cipher core

void des::initialize(const unsigned char* key) {
  // C is bit-bytes 0-27 and D bit-bytes 28-55 of the key; there is no permuted choice 1.
  unsigned char cd[56];
  std::memcpy(cd, key, 56);
  for (int r = 0; r < 16; r++) {
    for (int shift = 0; shift < KEY_SHIFT[r]; shift++) {
      unsigned char c0 = cd[0];
      std::memmove(cd, cd + 1, 27);
      cd[27] = c0;
      unsigned char d0 = cd[28];
      std::memmove(cd + 28, cd + 29, 27);
      cd[55] = d0;
    }
    for (int j = 0; j < 48; j++) m_subkeys[r][j] = cd[COMPRESSION_PERMUTATION[j] - 1];
    // Only the subkey bits of the groups whose S-box reaches the round output are used.
    uint32_t word = 0;
    for (int j = 0; j < 24; j++) word = (word << 1) | (m_subkeys[r][j] & 1);
    m_roundKeys[r] = word;
  }
}

namespace {

// The round function on the right half with the round's 24 key bits.
inline uint32_t roundFunction(uint32_t right, uint32_t key) {
  const uint32_t(*sp)[64] = ROUND_TABLES.sp;
  // The expansion's first 24 bits are bits 32, 1 to 5, then 4 to 9, 8 to 13 and 12 to 17
  // of the right half: six bits from every fourth position of "bit 32, then the half".
  const uint64_t wide = (static_cast<uint64_t>(right & 1) << 32) | right;
  const uint32_t x = static_cast<uint32_t>(
      (((wide >> 27) & 63) << 18 | ((wide >> 23) & 63) << 12 | ((wide >> 19) & 63) << 6 |
       ((wide >> 15) & 63)) ^ key);
  return sp[0][(x >> 18) & 63] | sp[1][(x >> 12) & 63] | sp[2][(x >> 6) & 63] | sp[3][x & 63];
}

// Enciphers or deciphers LANES blocks side by side: their rounds do not depend on each other,
// so the processor works on them at once.
template <int LANES>
void cipherLanes(const uint32_t* keys, const unsigned char* in, unsigned char* out) {
  uint32_t left[LANES];
  uint32_t right[LANES];
  for (int lane = 0; lane < LANES; lane++) {
    const uint64_t block = loadBlock(in + 8 * lane);
    left[lane] = static_cast<uint32_t>(block >> 32);
    right[lane] = static_cast<uint32_t>(block);
  }
  for (int r = 0; r < 15; r++)
    for (int lane = 0; lane < LANES; lane++) {
      const uint32_t next = left[lane] ^ roundFunction(right[lane], keys[r]);
      left[lane] = right[lane];
      right[lane] = next;
    }
  for (int lane = 0; lane < LANES; lane++) {
    left[lane] ^= roundFunction(right[lane], keys[15]);
    storeBlock((static_cast<uint64_t>(left[lane]) << 32) | right[lane], out + 8 * lane);
  }
}

}  // namespace

uint64_t des::cipherBlock(uint64_t block, int forward) const {
  uint32_t keys[16];
  for (int r = 0; r < 16; r++) keys[r] = m_roundKeys[forward ? r : 15 - r];
  unsigned char bytes[8];
  storeBlock(block, bytes);
  cipherLanes<1>(keys, bytes, bytes);
  return loadBlock(bytes);
}

void des::cipherBlocks(const unsigned char* in, unsigned char* out, size_t count,
                       int forward) const {
  uint32_t keys[16];
  for (int r = 0; r < 16; r++) keys[r] = m_roundKeys[forward ? r : 15 - r];
  size_t i = 0;
  for (; i + 4 <= count; i += 4) cipherLanes<4>(keys, in + 8 * i, out + 8 * i);
  for (; i < count; i++) cipherLanes<1>(keys, in + 8 * i, out + 8 * i);
  std::memset(keys, 0, sizeof keys);
}

void des::encrypt_decrypt(unsigned char* block, int forward) {
  uint64_t value = 0;
  for (int i = 0; i < 64; i++) value = (value << 1) | (block[i] & 1);
  value = cipherBlock(value, forward);
  for (int i = 0; i < 64; i++) block[i] = (value >> (63 - i)) & 1;
}

const char* des::xmix(const char* text, unsigned char* accumulator, const unsigned char* mixer) {
  for (int c = 0; c < 8; c++) {
    unsigned char ch = static_cast<unsigned char>(*text);
    if (ch != 0) text++;
    for (int b = 0; b < 8; b++) accumulator[8 * c + b] ^= (ch >> (7 - b)) & 1;
  }
  initialize(mixer);
  encrypt_decrypt(accumulator, 1);
  return text;
}

void des::password(const char* passPhrase) {
  unsigned char accumulator[64] = {0};
  const char* p = passPhrase != nullptr ? passPhrase : "";
  p = xmix(p, accumulator, MIXER1.bits);
  p = xmix(p, accumulator, MIXER2.bits);
  p = xmix(p, accumulator, MIXER3.bits);
  xmix(p, accumulator, MIXER4.bits);
  initialize(accumulator);
  std::memset(accumulator, 0, sizeof accumulator);
}

// ---------------------------------------------------------------------------------------------
// Containers

CryptoDES::CryptoDES() : m_outBuffer(nullptr) {
  std::memset(m_subkeys, 0, sizeof m_subkeys);
  std::memset(m_roundKeys, 0, sizeof m_roundKeys);
}

CryptoDES::~CryptoDES() { delete[] m_outBuffer; }

void CryptoDES::Encrypt() {
  unsigned char buffer[8];
  const unsigned char* in = reinterpret_cast<const unsigned char*>(m_input.data());
  size_t length = m_input.size();
  m_output.reserve(m_output.size() + (length + 7) / 8 * 8);
  for (size_t offset = 0; offset < length; offset += 8) {
    size_t chunk = length - offset < 8 ? length - offset : 8;
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, in + offset, chunk);
    storeBlock(cipherBlock(loadBlock(buffer), 1), buffer);
    m_output.append(reinterpret_cast<const char*>(buffer), 8);
  }
}

void CryptoDES::Decrypt() {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(m_input.data());
  long long length = static_cast<long long>(m_input.size());
  if (length < static_cast<long long>(HEADER_LENGTH)) return;
  long long pad = static_cast<signed char>(in[SIGNATURE_LENGTH]);
  long long n = length - static_cast<long long>(SIGNATURE_LENGTH) - pad - 1;
  // Only whole blocks present in the input are read, whatever the pad count says.
  unsigned char packed[8];
  for (long long offset = HEADER_LENGTH; n > 0 && offset + 8 <= length; offset += 8) {
    storeBlock(cipherBlock(loadBlock(in + offset), 0), packed);
    long long take = n < 8 ? n : 8;
    m_output.append(reinterpret_cast<const char*>(packed), static_cast<size_t>(take));
    n -= take;
  }
}

bool CryptoDES::Crypt_From_Data_To_Data(std::string passPhrase, std::string data,
                                        std::string& out) {
  m_input = std::move(data);
  m_output.clear();
  password(passPhrase.c_str());
  if (!hasSignature(m_input.data(), m_input.size())) {
    m_output.assign(DES_ENCRYPTION_SIGNATURE, SIGNATURE_LENGTH);
    m_output.push_back(static_cast<char>((0 - m_input.size()) & 7));
    Encrypt();
  } else {
    Decrypt();
  }
  std::memset(m_subkeys, 0, sizeof m_subkeys);
  std::memset(m_roundKeys, 0, sizeof m_roundKeys);
  out = m_output;
  return true;
}

bool CryptoDES::Decrypt_From_Data_To_Data(std::string passPhrase, char* data, int length,
                                          unsigned char** out, int& outLength) {
  if (length < 0 || !hasSignature(data, static_cast<size_t>(length))) return false;
  // A well-formed container: a pad count byte, whole blocks, a pad count of 0 to 7 that fits
  // in the blocks present.
  size_t size = static_cast<size_t>(length);
  if (size < HEADER_LENGTH) return false;
  size_t blockArea = size - HEADER_LENGTH;
  unsigned char pad = static_cast<unsigned char>(data[SIGNATURE_LENGTH]);
  if (blockArea % 8 != 0 || pad > 7 || pad > blockArea) return false;

  // The blocks are deciphered straight into the result: every block is whole and the last
  // one gives 8 - pad bytes.
  const size_t plainLength = blockArea - pad;
  unsigned char* buffer = new unsigned char[plainLength + 1];
  password(passPhrase.c_str());
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data) + HEADER_LENGTH;
  // Whole blocks straight into the result, the part of the last one through a block of its own.
  const size_t whole = plainLength / 8;
  cipherBlocks(in, buffer, whole, 0);
  if (plainLength % 8 != 0) {
    unsigned char packed[8];
    cipherBlocks(in + 8 * whole, packed, 1, 0);
    std::memcpy(buffer + 8 * whole, packed, plainLength % 8);
  }
  buffer[plainLength] = 0;
  std::memset(m_subkeys, 0, sizeof m_subkeys);
  std::memset(m_roundKeys, 0, sizeof m_roundKeys);
  m_input.clear();
  m_output.clear();
  delete[] m_outBuffer;
  m_outBuffer = buffer;
  outLength = static_cast<int>(plainLength);
  if (out != nullptr) *out = m_outBuffer;
  return true;
}

// ---------------------------------------------------------------------------------------------
// File forms

// The file forms read only regular files (a pipe or device is refused, not waited on) and
// replace an output file whole, keeping its owner and mode; a link at the output is refused. The
// caller names the file it reads, so a link at that name is followed as its choice.
bool CryptoDES::ReadFile(std::string path) {
  std::string content;
  if (CFileUtils::ReadRegularFile(path, LinkPolicy::FollowLast, content,
                                  CFileUtils::kMaxReadSize) != 0) return false;
  m_input = std::move(content);
  return true;
}

bool CryptoDES::WriteFile(std::string path) {
  return CFileUtils::ReplaceFile(path, m_output.data(), m_output.size()) == 0;
}

bool CryptoDES::IsFileValid(std::string path) {
  const int descriptor = CFileUtils::OpenRegularFile(path, O_RDONLY, LinkPolicy::FollowLast);
  if (descriptor < 0) return false;
  char head[SIGNATURE_LENGTH];
  size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(descriptor, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(descriptor);
  return hasSignature(head, got);
}

bool CryptoDES::ReadContainerFile(const std::string& path) {
  return ReadFile(path) && hasSignature(m_input.data(), m_input.size());
}

bool CryptoDES::Decrypt_From_File_To_File(std::string passPhrase, std::string inPath,
                                          std::string outPath) {
  if (!ReadContainerFile(inPath)) return false;
  std::string result;
  Crypt_From_Data_To_Data(std::move(passPhrase), m_input, result);
  return WriteFile(std::move(outPath));
}

bool CryptoDES::Decrypt_From_File_To_Data(std::string passPhrase, std::string inPath,
                                          std::string& out) {
  if (!ReadContainerFile(inPath)) return false;
  return Crypt_From_Data_To_Data(std::move(passPhrase), m_input, out);
}

bool CryptoDES::Crypt_From_File_To_File(std::string passPhrase, std::string inPath,
                                        std::string outPath) {
  if (!ReadFile(std::move(inPath))) return false;
  std::string result;
  Crypt_From_Data_To_Data(std::move(passPhrase), m_input, result);
  return WriteFile(std::move(outPath));
}

bool CryptoDES::Crypt_From_Data_To_File(std::string passPhrase, std::string data,
                                        std::string outPath) {
  std::string result;
  Crypt_From_Data_To_Data(std::move(passPhrase), std::move(data), result);
  return WriteFile(std::move(outPath));
}

int CryptoDES::Crypt_From_File_To_Data(std::string passPhrase, std::string path,
                                       std::string& out) {
  CryptoDES crypto;
  if (!crypto.ReadContainerFile(path)) return -1;
  crypto.Crypt_From_Data_To_Data(std::move(passPhrase), crypto.m_input, out);
  return 0;
}

bool CryptoDES::Encrypt_From_Data_To_Data_P2PDB(std::string data, std::string& out) {
  Des cipher;
  out = cipher.Encrypt(data.c_str());
  return true;
}

bool CryptoDES::Decrypt_From_Data_To_Data_P2PDB(std::string data, std::string& out) {
  if (data.size() % 8 != 0) return false;
  Des cipher;
  out = cipher.Decrypt(data.data(), data.size());
  return true;
}

// ---------------------------------------------------------------------------------------------
// The text cipher Des: standard DES, one bit per integer

Des::Des() : Des(VELMORA_DES_TEXT_KEY) {}

Des::Des(unsigned long long key) {
  for (int i = 0; i < 64; i++) m_key[i] = static_cast<int>((key >> (63 - i)) & 1);
  keygen();
}

void Des::PermChoice1() {
  for (int i = 0; i < 56; i++) m_pc1[i] = m_key[PERMUTED_CHOICE_1[i] - 1];
}

void Des::PermChoice2(int round) {
  for (int j = 0; j < 48; j++) m_keyi[round][j] = m_pc1[COMPRESSION_PERMUTATION[j] - 1];
}

void Des::keygen() {
  PermChoice1();
  for (int r = 0; r < 16; r++) {
    for (int shift = 0; shift < KEY_SHIFT[r]; shift++) {
      int c0 = m_pc1[0];
      for (int i = 0; i < 27; i++) m_pc1[i] = m_pc1[i + 1];
      m_pc1[27] = c0;
      int d0 = m_pc1[28];
      for (int i = 28; i < 55; i++) m_pc1[i] = m_pc1[i + 1];
      m_pc1[55] = d0;
    }
    PermChoice2(r);
  }
}

void Des::IP() {
  for (int i = 0; i < 64; i++) m_ip[i] = m_total[INITIAL_PERMUTATION[i] - 1];
  for (int i = 0; i < 32; i++) {
    m_left[i] = m_ip[i];
    m_right[i] = m_ip[32 + i];
  }
}

void Des::Expansion() {
  for (int i = 0; i < 48; i++) m_expansion[i] = m_right[EXPANSION_PERMUTATION[i] - 1];
}

void Des::xor_oneE(int round) {
  for (int i = 0; i < 48; i++) m_xor1[i] = m_expansion[i] ^ m_keyi[round][i];
}

void Des::xor_oneD(int round) {
  for (int i = 0; i < 48; i++) m_xor1[i] = m_expansion[i] ^ m_keyi[15 - round][i];
}

void Des::substitution() {
  for (int g = 0; g < 8; g++) {
    const int* b = m_xor1 + 6 * g;
    int row = 2 * b[0] + b[5];
    int column = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
    int value = SBOX_VALUES[g][16 * row + column];
    for (int k = 0; k < 4; k++) m_sub[4 * g + k] = (value >> (3 - k)) & 1;
  }
}

void Des::permutation() {
  for (int i = 0; i < 32; i++) m_perm[i] = m_sub[PBOX_PERMUTATION[i] - 1];
}

void Des::xor_two() {
  for (int i = 0; i < 32; i++) m_xor2[i] = m_left[i] ^ m_perm[i];
}

void Des::inverse() {
  // The halves are swapped after the last round, then the final permutation.
  for (int i = 0; i < 32; i++) {
    m_total[i] = m_right[i];
    m_total[32 + i] = m_left[i];
  }
  for (int i = 0; i < 64; i++) m_inv[i] = m_total[FINAL_PERMUTATION[i] - 1];
}

void Des::cipherBlock(const unsigned char* in, unsigned char* out, bool encrypt) {
  for (int i = 0; i < 8; i++)
    for (int b = 0; b < 8; b++) m_total[8 * i + b] = (in[i] >> (7 - b)) & 1;
  IP();
  for (int r = 0; r < 16; r++) {
    Expansion();
    if (encrypt)
      xor_oneE(r);
    else
      xor_oneD(r);
    substitution();
    permutation();
    xor_two();
    for (int i = 0; i < 32; i++) {
      m_left[i] = m_right[i];
      m_right[i] = m_xor2[i];
    }
  }
  inverse();
  for (int i = 0; i < 8; i++) {
    int v = 0;
    for (int b = 0; b < 8; b++) v = (v << 1) | m_inv[8 * i + b];
    out[i] = static_cast<unsigned char>(v);
  }
}

std::string Des::Encrypt(const char* text) {
  std::string padded = text != nullptr ? text : "";
  if (padded.size() % 8 != 0) padded.append(8 - padded.size() % 8, ' ');
  std::string result(padded.size(), '\0');
  for (size_t offset = 0; offset < padded.size(); offset += 8)
    cipherBlock(reinterpret_cast<const unsigned char*>(padded.data()) + offset,
                reinterpret_cast<unsigned char*>(&result[offset]), true);
  return result;
}

std::string Des::Decrypt(const char* data, size_t length) {
  size_t whole = data != nullptr ? length - length % 8 : 0;
  std::string result(whole, '\0');
  for (size_t offset = 0; offset < whole; offset += 8)
    cipherBlock(reinterpret_cast<const unsigned char*>(data) + offset,
                reinterpret_cast<unsigned char*>(&result[offset]), false);
  return result;
}
