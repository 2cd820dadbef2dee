// The traditional PKWARE zip stream cipher, encrypting side: shared by the programs and tests
// that write encrypted zip entries (the system's minizip writer is built without it).
#pragma once

#include <zlib.h>

#include <cstdint>

// The traditional PKWARE stream cipher's three keys.
struct PkwareKeys {
  uint32_t k[3] = {0x12345678u, 0x23456789u, 0x34567890u};
  static uint32_t crcByte(uint32_t c, unsigned char b) {
    return static_cast<uint32_t>(get_crc_table()[(c ^ b) & 0xFF]) ^ (c >> 8);
  }
  void update(unsigned char c) {
    k[0] = crcByte(k[0], c);
    k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
    k[2] = crcByte(k[2], static_cast<unsigned char>(k[1] >> 24));
  }
  unsigned char encrypt(unsigned char plain) {
    uint32_t t = (k[2] & 0xFFFF) | 2;
    unsigned char c = plain ^ static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
    update(plain);
    return c;
  }
};
