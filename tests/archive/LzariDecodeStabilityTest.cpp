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

// Where the decoder finds that the code ran out is part of its behaviour too: short random code
// under stated lengths it cannot hold, and real streams cut at every length. Which of them
// decode, and what they give, is folded into one number.
TEST(LzariDecode, CodeRunsOutWhereItAlwaysDid) {
  std::mt19937 random(25);
  uint64_t digest = 1469598103934665603ULL;
  int decodedCount = 0;
  int rejectedCount = 0;
  auto decode = [&](std::string stream) {
    auto lz = std::make_unique<LZARI_Compress>();
    unsigned char* out = nullptr;
    const bool decoded = lz->lzari_decompress(reinterpret_cast<unsigned char*>(&stream[0]), &out,
                                              static_cast<long>(stream.size()));
    digest = (digest ^ (decoded ? 1u : 2u)) * 1099511628211ULL;
    if (!decoded) {
      EXPECT_EQ(nullptr, out);
      rejectedCount++;
      return;
    }
    decodedCount++;
    uint32_t length = 0;
    for (int b = 0; b < 4; b++) length |= static_cast<uint32_t>(static_cast<unsigned char>(stream[b])) << (8 * b);
    for (uint32_t k = 0; k <= length; k++) digest = (digest ^ out[k]) * 1099511628211ULL;
    LZARI_Compress::freebuffer(&out);
  };
  for (int i = 0; i < 3000; i++) {
    const size_t codeBytes = 1 + random() % 12;
    std::string stream(8 + codeBytes, '\0');
    const uint32_t length = 1 + random() % static_cast<uint32_t>(codeBytes * 40);
    for (int b = 0; b < 4; b++) stream[b] = static_cast<char>((length >> (8 * b)) & 0xFF);
    for (size_t b = 8; b < stream.size(); b++) stream[b] = static_cast<char>(random() & 0xFF);
    decode(stream);
  }
  // A coded text with its code cut at every length.
  std::string text;
  while (text.size() < 3000) text += "<Row Id=\"" + std::to_string(random() % 500) + "\"/>\n";
  auto lz = std::make_unique<LZARI_Compress>();
  unsigned char* coded = nullptr;
  testing::internal::CaptureStdout();
  const long codedSize = lz->lzari_compress(&coded, reinterpret_cast<unsigned char*>(&text[0]),
                                            static_cast<long>(text.size()));
  testing::internal::GetCapturedStdout();
  const std::string full(reinterpret_cast<char*>(coded), static_cast<size_t>(codedSize));
  LZARI_Compress::freebuffer(&coded);
  for (size_t keep = 8; keep <= full.size(); keep++) decode(full.substr(0, keep));
  EXPECT_GT(decodedCount, 0);
  EXPECT_GT(rejectedCount, 0);
  EXPECT_EQ(0x72140d13647266daULL, digest);
}
