// CBlowFish: the 64-bit block cipher of the hardware identity, with ECB, CBC and CFB over buffers.
//
// Blocks are read from and written to buffers big-endian: bytes 0-3 are the left word, bytes 4-7
// the right word. A buffer call starts its chain from the object's current chaining block and
// carries it in a local copy, so the object never advances: two calls on one object with the same
// input give the same output.
#pragma once

#include <cstddef>
#include <cstdint>

// One cipher block, and the type of a chaining value.
struct SBlock {
  SBlock(uint32_t left = 0, uint32_t right = 0) : m_uil(left), m_uir(right) {}
  uint32_t m_uil;  // bytes 0-3 of the block
  uint32_t m_uir;  // bytes 4-7
};

class CBlowFish {
 public:
  enum { ECB = 0, CBC = 1, CFB = 2 };  // any other mode value works as ECB
  enum { kRounds = 16, kMaxKeyBytes = 56, kBlockBytes = 8 };

  // Builds the key schedule from the first 56 bytes of the key at most. A key length of 0 prints
  // "Incorrect key length" and leaves the schedule made from the initial values alone (no key
  // byte is read).
  CBlowFish(const unsigned char* key, uint64_t keyLength, const SBlock& initialChain = SBlock());

  void Encrypt(SBlock& block) const;
  void Decrypt(SBlock& block) const;
  // Every whole block of the buffer, in place. A length of 0 or one that is not a multiple of 8
  // prints "Incorrect buffer length"; the bytes after the last whole block are left as they are.
  void Encrypt(unsigned char* buffer, size_t length, int mode = ECB) const;
  void Decrypt(unsigned char* buffer, size_t length, int mode = ECB) const;
  // The same from `in` to `out` (which may be the same buffer); bytes after the last whole block
  // are not written.
  void Encrypt(const unsigned char* in, unsigned char* out, size_t length, int mode = ECB) const;
  void Decrypt(const unsigned char* in, unsigned char* out, size_t length, int mode = ECB) const;

  // The standard initial values: the hexadecimal digits of the fraction of pi.
  static const uint32_t scm_auiInitP[kRounds + 2];
  static const uint32_t scm_auiInitS[4][256];

 private:
  uint32_t F(uint32_t x) const;

  [[maybe_unused]] SBlock m_oChain0;  // initial chaining block (kept; buffer calls chain from m_oChain)
  SBlock m_oChain;   // current chaining block
  uint32_t m_auiP[kRounds + 2];
  uint32_t m_auiS[4][256];
};
