// Outside bytes recorded in pieces: where a piece is cut, that a cut never frees a secret from
// the shape that masks it, a character split by a cut, UTF-16 read as it comes, and the marking
// of names and of lines that would read as the record's own.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiagnoseEnvironment.h"
#include "DiagnoseRecord.h"
#include "StringUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"

namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;

// The bytes recorded through pieces of `pieceBytes`, given in reads of `readBytes`.
std::string InPieces(const std::string& bytes, size_t pieceBytes, size_t readBytes = 7) {
  std::wstring written;
  RecordedPieces pieces(
      [&written](const std::wstring& text) {
        written += text;
        return true;
      },
      pieceBytes);
  for (size_t at = 0; at < bytes.size(); at += readBytes)
    pieces.Add(bytes.data() + at, std::min(readBytes, bytes.size() - at));
  EXPECT_TRUE(pieces.Finish());
  return CStringUtils::WStringToString(written);
}

// The bytes recorded whole, as one piece.
std::string Whole(const std::string& bytes) {
  bool lineStart = true;
  return CStringUtils::WStringToString(MarkRecordLikeLines(RecordedBytes(bytes), lineStart));
}

// A shape that spans lines is masked wherever the piece boundary falls in or around it: the
// record in pieces is the record of the whole text, record-like lines marked alike.
TEST(DiagnoseRecord, ACutNeverSplitsAShapeThatSpansLines) {
  const struct {
    const char* name;
    std::string shape;
    const char* secret;
  } shapes[] = {
      {"PEM private key",
       "-----BEGIN RSA PRIVATE KEY-----\nMIIEsecretline1\nMIIEsecretline2\nMIIEsecretline3\n"
       "-----END RSA PRIVATE KEY-----\n",
       "MIIE"},
      {"CDATA", "<password><![CDATA[\nsecretvalue\nsecretmore\n]]></password>\n", "secret"},
      {"element text on the next line", "<password>\nsecretvalue\n</password>\n", "secret"},
  };
  for (const auto& s : shapes) {
    for (size_t filler = 0; filler < 140; ++filler) {
      SCOPED_TRACE(std::string(s.name) + " after " + std::to_string(filler) + " bytes");
      std::string text = "File planted\n";
      for (size_t i = 0; i < filler; ++i) text += i % 10 == 9 ? '\n' : 'x';
      text += "\n" + s.shape + "File after\nend\n";
      const std::string recorded = InPieces(text, 128);
      EXPECT_EQ(Whole(text), recorded);
      EXPECT_EQ(std::string::npos, recorded.find(s.secret)) << recorded;
    }
  }
}

// Where a piece is cut: after the last line end that parts no shape, or after the last line end
// at all, or inside a line after a blank, or between two UTF-8 characters.
TEST(DiagnoseRecord, CutsAtTheLineEndThatPartsNoShape) {
  const std::string filler(40, 'a');
  const struct {
    const char* name;
    std::string bytes;
    size_t bound;
    size_t cut;
  } cases[] = {
      {"last line end", filler + "\n" + filler + "\nbb\n" + filler, 90, 85},
      {"before a YAML block scalar's indented lines",
       filler + "\ntoken: |\n  secretvalue1\n  secretvalue2\n  secretvalue3\n  secretvalue4\nz: 1\n",
       90, 41},
      {"after a YAML block scalar that ends in the piece",
       filler + "\ntoken: |\n  secretvalue1\n  secretvalue2\nz: 1\n" + filler, 90, 85},
      {"before a private key's block",
       filler + "\n-----BEGIN PRIVATE KEY-----\nabc\n" + filler, 90, 41},
      {"no good cut in its last seven eighths: the last line end",
       "a\n-----BEGIN PRIVATE KEY-----\n" + filler + "\n" + filler, 90, 71},
      {"a long line: after a blank", std::string(60, 'a') + " " + filler + filler, 90, 61},
      {"never between a key and its value",
       std::string(50, 'a') + " password: " + filler + filler, 90, 51},
      {"a long line without a blank: between characters", std::string(89, 'a') + "\xc3\xa9" + filler,
       90, 89},
      {"a four-byte character", std::string(88, 'a') + "\xf0\x9f\x98\x80" + filler, 90, 88},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cut, PieceCut(c.bytes, c.bound)) << c.name;
}

// A character of several bytes is never cut apart, so a long line of them is recorded as it
// stands, not as \xHH bytes; a text that is not UTF-8 is escaped within its piece only.
TEST(DiagnoseRecord, KeepsCharactersWholeAcrossPieces) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += i % 3 == 0 ? "\xc3\xa9" : (i % 3 == 1 ? "\xe2\x82\xac" : "\xf0\x9f\x98\x80");
  EXPECT_EQ(line + "\n", InPieces(line + "\n", 64, 5));

  const std::string latin = "caf\xe9 token=s3cret\n" + std::string(200, 'b') + "\ncaf\xc3\xa9\n";
  const std::string recorded = InPieces(latin, 64);
  EXPECT_EQ(0u, recorded.find("caf\\xe9 token=***\n")) << recorded;
  EXPECT_NE(std::string::npos, recorded.find("caf\xc3\xa9\n")) << recorded;
}

std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// A UTF-16 file is decoded as it is read: a surrogate pair that a read cuts apart is joined, a
// lone surrogate is U+FFFD, the mark is not recorded, and the text is masked as any other.
TEST(DiagnoseRecord, ReadsUtf16InPieces) {
  TempFolder folder;
  // The first read takes 65536 bytes: after the mark and 32766 units, a pair straddles it.
  std::u16string text(32766, u'a');
  text += u"\U0001F600\npassword=s3cret\nlone \xD800 end\n";
  for (const bool bigEndian : {false, true}) {
    const std::string path = folder / (bigEndian ? "be.log" : "le.log");
    WriteFile(path, Utf16(text, bigEndian));
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    std::wstring written;
    RecordedPieces pieces([&written](const std::wstring& piece) {
      written += piece;
      return true;
    }, 4096);
    const RecordedRead read = RecordDescriptor(descriptor, 1ull << 20, pieces);
    ::close(descriptor);
    EXPECT_EQ(0, read.readError);
    EXPECT_TRUE(read.written);
    EXPECT_EQ(std::wstring(32766, L'a') + L"\U0001F600\npassword=***\nlone \uFFFD end\n", written)
        << bigEndian;
  }
}

// Reading stops at the cap and says so.
TEST(DiagnoseRecord, StopsAtTheCap) {
  TempFolder folder;
  const std::string path = folder / "big.log";
  WriteFile(path, std::string(100000, 'x'));
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  size_t size = 0;
  RecordedPieces pieces([&size](const std::wstring& piece) {
    size += piece.size();
    return true;
  }, 1024);
  const RecordedRead read = RecordDescriptor(descriptor, 70000, pieces);
  ::close(descriptor);
  EXPECT_TRUE(read.cut);
  EXPECT_EQ(70000u, size);
}

// Names keep to their line: control characters as \xHH, "\" as "\\"; a line of recorded text
// that reads as one of the record's own (after any blanks) stands behind "> ", and only at a
// line's start.
TEST(DiagnoseRecord, MarksNamesAndRecordLikeLines) {
  const struct {
    std::wstring name, recorded;
  } names[] = {
      {L"Q6_a\nFile b.log", L"Q6_a\\x0aFile b.log"},
      {L"tab\there\r", L"tab\\x09here\\x0d"},
      {L"back\\slash", L"back\\\\slash"},
      {L"del\x7f" L"c1\x85", L"del\\x7fc1\\x85"},
      {L"caf\u00e9 plain", L"caf\u00e9 plain"},
  };
  for (const auto& n : names) EXPECT_EQ(n.recorded, RecordedName(n.name));

  for (size_t i = 0; i < kRecordLineStartCount; ++i) {
    const std::wstring start = kRecordLineStarts[i];
    bool lineStart = true;
    EXPECT_EQ(L"x\n> " + start + L"y\n>  \t" + start + L"\nmid " + start + L"\\x0d" + start,
              MarkRecordLikeLines(L"x\n" + start + L"y\n \t" + start + L"\nmid " + start + L"\r" + start,
                                  lineStart));
    // A text that goes on a line of the text before it is not at a line's start.
    lineStart = false;
    EXPECT_EQ(start, MarkRecordLikeLines(start, lineStart));
  }
  bool lineStart = true;
  EXPECT_EQ(L"Files\nfile x\n", MarkRecordLikeLines(L"Files\nfile x\n", lineStart));
  EXPECT_TRUE(lineStart);

  // A line whose start a piece's cut parts from the rest of it is marked all the same.
  const std::string parted = std::string(40, 'a') + " b c d\r***Korvane END_FILE***\r  \t File x";
  for (size_t pieceBytes = 16; pieceBytes < 80; ++pieceBytes)
    EXPECT_EQ(Whole(parted), InPieces(parted, pieceBytes, 3)) << pieceBytes;
}

}  // namespace
