// CBlowFish: the key schedule, the block function and the three buffer modes.
#include "BlowFish.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

uint32_t ReadWord(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void WriteWord(uint32_t word, unsigned char* p) {
  p[0] = static_cast<unsigned char>(word >> 24);
  p[1] = static_cast<unsigned char>(word >> 16);
  p[2] = static_cast<unsigned char>(word >> 8);
  p[3] = static_cast<unsigned char>(word);
}

SBlock ReadBlock(const unsigned char* p) { return SBlock(ReadWord(p), ReadWord(p + 4)); }

void WriteBlock(const SBlock& block, unsigned char* p) {
  WriteWord(block.m_uil, p);
  WriteWord(block.m_uir, p + 4);
}

void XorInto(SBlock& block, const SBlock& with) {
  block.m_uil ^= with.m_uil;
  block.m_uir ^= with.m_uir;
}

// Both messages go to standard output without a line end, as callers have always seen them.
void Complain(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
}

// The number of whole blocks to process; complains about a length that leaves bytes over.
size_t WholeBlocks(size_t length) {
  if (length == 0 || length % CBlowFish::kBlockBytes != 0) Complain("Incorrect buffer length");
  return length / CBlowFish::kBlockBytes;
}

}  // namespace

CBlowFish::CBlowFish(const unsigned char* key, uint64_t keyLength, const SBlock& initialChain)
    : m_oChain0(initialChain), m_oChain(initialChain) {
  std::memcpy(m_auiP, scm_auiInitP, sizeof m_auiP);
  std::memcpy(m_auiS, scm_auiInitS, sizeof m_auiS);
  if (keyLength == 0) {
    // Nothing to mix in: the schedule below runs on the initial values alone, and the key
    // pointer (possibly null) is never read.
    Complain("Incorrect key length");
  } else {
    const size_t n = keyLength > kMaxKeyBytes ? static_cast<size_t>(kMaxKeyBytes)
                                              : static_cast<size_t>(keyLength);
    size_t j = 0;
    for (uint32_t& p : m_auiP) {
      uint32_t word = 0;
      for (int k = 0; k < 4; ++k) {
        word = (word << 8) | key[j];
        j = (j + 1) % n;
      }
      p ^= word;
    }
  }
  SBlock block;
  for (size_t i = 0; i < kRounds + 2; i += 2) {
    Encrypt(block);
    m_auiP[i] = block.m_uil;
    m_auiP[i + 1] = block.m_uir;
  }
  for (auto& box : m_auiS) {
    for (size_t i = 0; i < 256; i += 2) {
      Encrypt(block);
      box[i] = block.m_uil;
      box[i + 1] = block.m_uir;
    }
  }
}

uint32_t CBlowFish::F(uint32_t x) const {
  return ((m_auiS[0][x >> 24] + m_auiS[1][(x >> 16) & 255]) ^ m_auiS[2][(x >> 8) & 255]) +
         m_auiS[3][x & 255];
}

void CBlowFish::Encrypt(SBlock& block) const {
  uint32_t left = block.m_uil;
  uint32_t right = block.m_uir;
  for (int i = 0; i < kRounds; ++i) {
    left ^= m_auiP[i];
    right ^= F(left);
    std::swap(left, right);
  }
  std::swap(left, right);
  right ^= m_auiP[kRounds];
  left ^= m_auiP[kRounds + 1];
  block.m_uil = left;
  block.m_uir = right;
}

void CBlowFish::Decrypt(SBlock& block) const {
  uint32_t left = block.m_uil;
  uint32_t right = block.m_uir;
  for (int i = kRounds + 1; i > 1; --i) {
    left ^= m_auiP[i];
    right ^= F(left);
    std::swap(left, right);
  }
  std::swap(left, right);
  right ^= m_auiP[1];
  left ^= m_auiP[0];
  block.m_uil = left;
  block.m_uir = right;
}

void CBlowFish::Encrypt(unsigned char* buffer, size_t length, int mode) const {
  Encrypt(buffer, buffer, length, mode);
}

void CBlowFish::Decrypt(unsigned char* buffer, size_t length, int mode) const {
  Decrypt(buffer, buffer, length, mode);
}

void CBlowFish::Encrypt(const unsigned char* in, unsigned char* out, size_t length,
                        int mode) const {
  const size_t blocks = WholeBlocks(length);
  SBlock chain = m_oChain;  // a local copy: the object's chain never moves
  for (size_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
    SBlock block = ReadBlock(in);
    if (mode == CBC) {
      XorInto(block, chain);
      Encrypt(block);
      chain = block;
    } else if (mode == CFB) {
      Encrypt(chain);
      XorInto(block, chain);
      chain = block;
    } else {
      Encrypt(block);
    }
    WriteBlock(block, out);
  }
}

void CBlowFish::Decrypt(const unsigned char* in, unsigned char* out, size_t length,
                        int mode) const {
  const size_t blocks = WholeBlocks(length);
  SBlock chain = m_oChain;
  for (size_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
    SBlock block = ReadBlock(in);
    if (mode == CBC) {
      const SBlock cipher = block;
      Decrypt(block);
      XorInto(block, chain);
      chain = cipher;
    } else if (mode == CFB) {
      // Feedback mode runs the block encipherment in both directions.
      const SBlock cipher = block;
      Encrypt(chain);
      XorInto(block, chain);
      chain = cipher;
    } else {
      Decrypt(block);
    }
    WriteBlock(block, out);
  }
}
