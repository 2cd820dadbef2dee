#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "HostileInputs.h"
#include "LZARI.h"

namespace {

std::string Compress(const std::string& text) {
  auto lz = std::make_unique<LZARI_Compress>();
  unsigned char* out = nullptr;
  // The compressor reports its progress and its totals on standard output.
  testing::internal::CaptureStdout();
  unsigned char* in = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
  long n = lz->lzari_compress(&out, in, static_cast<long>(text.size()));
  std::string report = testing::internal::GetCapturedStdout();
  if (!text.empty()) {
    std::string totals = "original data: " + std::to_string(text.size()) +
                         " bytes\ncompressed data: " + std::to_string(n) + " bytes\n";
    EXPECT_EQ(totals, report.substr(report.size() - std::min(report.size(), totals.size())));
  }
  std::string stream(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  LZARI_Compress::freebuffer(&out);
  return stream;
}

// Decodes a stream; the buffer must hold the stated length and a final 0 byte.
bool Decompress(const std::string& stream, std::string& text) {
  auto lz = std::make_unique<LZARI_Compress>();
  unsigned char* out = nullptr;
  std::string copy = stream;
  bool ok = lz->lzari_decompress(reinterpret_cast<unsigned char*>(&copy[0]), &out,
                                 static_cast<long>(copy.size()));
  if (!ok) {
    EXPECT_EQ(nullptr, out);
    return false;
  }
  uint32_t length = 0;
  std::memcpy(&length, stream.data(), 4);
  text.assign(reinterpret_cast<char*>(out), length);
  EXPECT_EQ(0, out[length]);
  LZARI_Compress::freebuffer(&out);
  return true;
}

std::string Header(uint32_t length) {
  std::string h(8, '\0');
  for (int i = 0; i < 4; i++) h[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return h;
}

std::string SampleText(size_t size) {
  std::string text;
  std::mt19937 rng(7);
  static const char* const words[] = {"<Row ", "Id=\"", "Name=\"", "Version", "Product",
                                      "\"/>\n", "firewall ", "scan ", "1.2.3", "Vendor "};
  while (text.size() < size) {
    text += words[rng() % 10];
    text += std::to_string(rng() % 1000);
  }
  text.resize(size);
  return text;
}

}  // namespace

TEST(Lzari, EmptyTextIsTheHeaderAlone) {
  EXPECT_EQ(std::string(8, '\0'), Compress(""));
  // Whatever follows a header stating length 0 decodes to nothing.
  std::string text = "x";
  ASSERT_TRUE(Decompress(Header(0) + "garbage", text));
  EXPECT_EQ("", text);
}

TEST(Lzari, RoundTrips) {
  std::string random(64 * 1024, '\0');
  std::mt19937 rng(42);
  for (char& c : random) c = static_cast<char>(rng() & 0xFF);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"one byte", "Q"},
      {"abc", "abc"},
      {"NUL bytes", std::string("a\0b\0\0c", 6)},
      {"200 blanks", std::string(200, ' ')},
      {"64 KiB random", random},
      {"1 MB text", SampleText(1024 * 1024)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string stream = Compress(c.text);
    EXPECT_EQ(Header(static_cast<uint32_t>(c.text.size())), stream.substr(0, 8));
    std::string back;
    ASSERT_TRUE(Decompress(stream, back));
    EXPECT_TRUE(back == c.text);
  }
}

TEST(Lzari, BlanksAreCodedAsMatchesFromTheStart) {
  // The window starts filled with blanks, so 600 blanks are ten 60-byte matches of about two
  // bytes each, where literals would take about one byte per blank.
  EXPECT_LT(Compress(std::string(600, ' ')).size(), 8u + 40u);
}

// The coded form is part of the stored archives: it must never change.
TEST(Lzari, CodedFormIsStable) {
  const std::string stream = Compress("abcabcabc  abc");
  const unsigned char expected[] = {0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xB0, 0xA8, 0xC1, 0xE1, 0x5A, 0x76, 0x20, 0x48};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof expected), stream);
}

TEST(Lzari, DecoderStopsAtTheStatedLength) {
  // A stream of 100 'a's is coded with long matches; stating 61 makes the second match run past
  // the end, which must be cut (the buffer is 62 bytes).
  std::string stream = Compress(std::string(100, 'a'));
  stream.replace(0, 4, Header(61).substr(0, 4));
  std::string text;
  ASSERT_TRUE(Decompress(stream, text));
  EXPECT_EQ(std::string(61, 'a'), text);
}

TEST(Lzari, CodeThatRunsOutIsRejected) {
  const std::string stream = Compress(SampleText(5000));
  std::string text;
  ASSERT_TRUE(Decompress(stream, text));
  // Cut anywhere, the code runs out before the stated 5000 bytes are produced.
  for (size_t keep : {9ul, 20ul, stream.size() / 2, stream.size() - 3}) {
    SCOPED_TRACE(keep);
    EXPECT_FALSE(Decompress(stream.substr(0, keep), text));
  }
  // A longer stated length than the code was made for runs out the same way.
  std::string longer = stream;
  longer.replace(0, 4, Header(5000 + 600).substr(0, 4));
  EXPECT_FALSE(Decompress(longer, text));
  // Bytes after the end of the code are never read.
  ASSERT_TRUE(Decompress(stream + std::string(100, '\xFF'), text));
  EXPECT_EQ(SampleText(5000), text);
}

TEST(Lzari, StatedLengthIsBoundByTheCodeSize) {
  // Blanks are the best case of the coder: 60-byte matches at distance 1 from the first byte.
  const std::string blanks(4 * 1024 * 1024, ' ');
  const std::string stream = Compress(blanks);
  const long code = static_cast<long>(stream.size()) - 8;
  EXPECT_LT(static_cast<long>(blanks.size()), code * LZARI_Compress::MAX_EXPANSION);
  EXPECT_GT(static_cast<long>(blanks.size()), code * (LZARI_Compress::MAX_EXPANSION / 2));
  std::string text;
  ASSERT_TRUE(Decompress(stream, text));
  EXPECT_TRUE(text == blanks);

  // A short entry stating close to 2 GB is refused without a buffer being made for it.
  const std::string entry = testsupport::OverstatedLzariStream();
  ASSERT_EQ(26u, entry.size());
  EXPECT_FALSE(Decompress(entry, text));
  // One byte past the bound is refused whatever the code holds; at the bound the code runs out.
  std::string small = Compress(std::string(600, ' '));
  const long smallCode = static_cast<long>(small.size()) - 8;
  for (long stated : {smallCode * LZARI_Compress::MAX_EXPANSION, smallCode * LZARI_Compress::MAX_EXPANSION + 1}) {
    SCOPED_TRACE(stated);
    small.replace(0, 4, Header(static_cast<uint32_t>(stated)).substr(0, 4));
    EXPECT_FALSE(Decompress(small, text));
  }
}

TEST(Lzari, MalformedHeadersAreRejected) {
  std::string text;
  EXPECT_FALSE(Decompress("", text));
  EXPECT_FALSE(Decompress(std::string("\x05\0\0\0\0\0\0", 7), text));
  EXPECT_FALSE(Decompress(Header(0x80000000u) + "abc", text));
  EXPECT_FALSE(Decompress(Header(0xFFFFFFFFu), text));
  auto lz = std::make_unique<LZARI_Compress>();
  EXPECT_FALSE(lz->lzari_decompress(nullptr, nullptr, 8));
}
