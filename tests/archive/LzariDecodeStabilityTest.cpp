// What the decoder makes of a stream is part of the stored archives. Random code bytes under a
// short stated length exercise every path of the decoder (matches reaching back before the
// text's start into the blanks and the zero bytes of the initial window, overlapping matches,
// matches cut at the stated length); their outputs, folded into one number, are those the
// decoder has always given.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "LZARI.h"

TEST(LzariDecode, RandomCodeDecodesAsItAlwaysDid) {
  std::mt19937 random(14);
  uint64_t digest = 1469598103934665603ULL;
  int zeroBytes = 0;
  for (int i = 0; i < 2000; i++) {
    std::string stream(8 + 200, '\0');
    const uint32_t length = 1 + random() % 60;
    for (int b = 0; b < 4; b++) stream[b] = static_cast<char>((length >> (8 * b)) & 0xFF);
    for (size_t b = 8; b < stream.size(); b++) stream[b] = static_cast<char>(random() & 0xFF);
    auto lz = std::make_unique<LZARI_Compress>();
    unsigned char* out = nullptr;
    const bool decoded = lz->lzari_decompress(reinterpret_cast<unsigned char*>(&stream[0]), &out,
                                              static_cast<long>(stream.size()));
    ASSERT_TRUE(decoded) << i;
    for (uint32_t k = 0; k <= length; k++) {
      if (k < length && out[k] == 0) zeroBytes++;
      digest = (digest ^ out[k]) * 1099511628211ULL;
    }
    LZARI_Compress::freebuffer(&out);
  }
  EXPECT_GT(zeroBytes, 0);  // some matches reached the zero bytes
  EXPECT_EQ(0xec57808f722a4745ULL, digest);
}
