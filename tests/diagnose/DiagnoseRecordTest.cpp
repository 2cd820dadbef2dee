// Outside bytes recorded in pieces: where a piece is cut, that a cut never frees a secret from
// the shape or key that masks it, a character split by a cut, a stray byte beside keys, UTF-16
// read as it comes, control characters escaped, and the marking of names and of lines that
// would read as the record's own.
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

// Base64 lines of 64 characters, `bytes` of them in all, the same for the same seed.
std::string Base64Lines(size_t bytes, unsigned seed) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string lines;
  for (size_t i = 0; i < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    lines += i % 65 == 64 ? '\n' : kDigits[(seed >> 16) % 64];
  }
  return lines + "\n";
}

// An armoured block of `label` whose body holds `bytes` of base64, as the tools write one.
std::string Armoured(const std::string& label, size_t bytes, unsigned seed) {
  const bool pgp = label.compare(0, 4, "PGP ") == 0;
  return "-----BEGIN " + label + "-----\n" + (pgp ? "Comment: made for the test\n\n" : "") +
         Base64Lines(bytes, seed) + (pgp ? "=Ab3d\n" : "") + "-----END " + label + "-----\n";
}

// Every kind of armoured block reads the same wherever a piece's boundary falls in or around
// it: before, on and after its BEGIN line, in its body, on its END line, and when it begins in
// the piece's first eighth; the record in pieces is the record of the whole text.
TEST(DiagnoseRecord, ACutChangesNoReadingOfABlock) {
  const size_t piece = 16384;
  const char* const labels[] = {
      "CERTIFICATE", "PUBLIC KEY", "RSA PUBLIC KEY", "PGP PUBLIC KEY BLOCK", "PGP SIGNATURE",
      "SSH SIGNATURE", "PKCS7", "X509 CRL", "CERTIFICATE REQUEST", "RSA PRIVATE KEY",
      "OPENSSH PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "PGP PRIVATE KEY BLOCK", "PGP MESSAGE",
  };
  std::string filler;
  for (int i = 0; filler.size() < 4 * piece; ++i)
    filler += "line " + std::to_string(i) + " of what the harness printed\n";
  for (const char* label : labels) {
    // A short block, a long one, and one that begins in the piece's first eighth when the
    // boundary falls late in it.
    for (const size_t body : {size_t{1200}, size_t{11000}, size_t{15000}}) {
      const std::string block = Armoured(label, body, static_cast<unsigned>(body));
      // The boundary at the block's start, on its BEGIN line, early, midway and late in its
      // body, on its END line and after it.
      for (const size_t into : {size_t{0}, size_t{5}, size_t{40}, block.size() / 2,
                                block.size() - 40, block.size() - 5, block.size()}) {
        SCOPED_TRACE(std::string(label) + " of " + std::to_string(body) + " bytes, boundary " +
                     std::to_string(into) + " bytes in");
        const size_t offset = piece - into;
        const size_t lineEnd = filler.rfind('\n', offset - 1) + 1;
        std::string text = filler.substr(0, lineEnd);
        if (offset > lineEnd) text += std::string(offset - lineEnd - 1, 'x') + "\n";
        ASSERT_EQ(offset, text.size());
        text += block + "after the block\n" + filler.substr(0, 2 * piece);
        ASSERT_EQ(Whole(text), InPieces(text, piece, 4096));
      }
    }
  }
}

// apt's public keys, repeated over many pieces of the record's own size: no line is read
// otherwise for a cut, and every key is kept as it stands.
TEST(DiagnoseRecord, PublicKeysRepeatedOverManyPiecesChangeNoLine) {
  std::string keys;
  for (unsigned i = 0; keys.size() < (10u << 20); ++i)
    keys += "# entry " + std::to_string(i) + "\n" + Armoured("PGP PUBLIC KEY BLOCK", 9000 + i % 4000, i);
  const std::string recorded = InPieces(keys, RecordedPieces::kPieceBytes, 65536);
  EXPECT_TRUE(keys == recorded) << "the first line changed: " << [&] {
    size_t at = 0;
    while (at < keys.size() && at < recorded.size() && keys[at] == recorded[at]) ++at;
    const size_t line = keys.rfind('\n', at) + 1;
    return keys.substr(line, 80) + " -> " + recorded.substr(line, 80);
  }();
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
      {"before a block the bound parts, also in the piece's first eighth",
       "a\n-----BEGIN PRIVATE KEY-----\n" + filler + "\n" + filler, 90, 2},
      {"before a public block the bound parts",
       filler + "\n-----BEGIN CERTIFICATE-----\n" + filler + "\n" + filler, 90, 41},
      {"a block longer than the piece: the last line end",
       "-----BEGIN CERTIFICATE-----\n" + filler + "\n" + filler, 90, 69},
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

namespace {

// What the record makes of `bytes` through each way it takes text: whole, in pieces of 64 bytes
// and as a variable's value.
std::vector<std::string> EveryWay(const std::string& bytes) {
  bool lineStart = true;
  std::string variable;
  for (const std::wstring& v : RecordedVariables("V=" + bytes + "\n", {"V=" + bytes}))
    variable += CStringUtils::WStringToString(MarkRecordLikeLines(v, lineStart));
  return {Whole(bytes), InPieces(bytes, 64, 5), variable};
}

// One byte that is not UTF-8 costs the text nothing but itself: the keys beyond ASCII around it
// hold, the characters stay characters, the byte is written \xHH.
TEST(DiagnoseRecord, AStrayByteTurnsOffNoKey) {
  const char* const keyed[] = {
      "contrase\xc3\xb1" "a=Xs3cr",
      "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c: Xs3cr",
      "password\xc2\xa0=\xc2\xa0Xs3cr",
      "<key>\xe5\xaf\x86\xe7\xa0\x81</key><string>Xs3cr</string>",
      "caf\xc3\xa9 token=Xs3cr",
  };
  for (const char* stray : {"caf\xe9 ok ", "\xff\xfe ", "\xe2\x82 half ", "\xed\xa0\x80 "}) {
    for (const char* key : keyed) {
      const std::string bytes = std::string(stray) + key + "\n";
      for (const std::string& recorded : EveryWay(bytes)) {
        EXPECT_EQ(std::string::npos, recorded.find("Xs3cr")) << recorded;
        EXPECT_EQ(std::string::npos, recorded.find_first_of("\xe9\xff\xfe")) << recorded;
        EXPECT_NE(std::string::npos, recorded.find("\\x")) << recorded;
      }
    }
  }
  EXPECT_EQ("caf\\xe9 \xe2\x82\xac \\xe2\\x82 a\\b\n", Whole("caf\xe9 \xe2\x82\xac \xe2\x82 a\\b\n"));
  // A key or a blank written in Latin-1 reads as one beside UTF-8 characters.
  for (const char* latin1 : {"\xe2\x82\xac contrase\xf1" "a=Xs3cr\n", "\xc3\xa9 password\xa0=\xa0Xs3cr\n"}) {
    for (const std::string& recorded : EveryWay(latin1))
      EXPECT_EQ(std::string::npos, recorded.find("Xs3cr")) << recorded;
  }
}

// Control characters in recorded text are written \xHH, as in names, so that nothing the text
// holds moves a terminal's cursor over what the record wrote: a lone carriage return, an escape,
// a backspace, DEL and U+0080 to U+009F; a tab, a line feed and a carriage return before one stay.
TEST(DiagnoseRecord, EscapesControlCharactersInRecordedText) {
  const struct {
    std::string bytes, recorded;
  } cases[] = {
      {"Collecting x\rError y\n", "> Collecting x\\x0dError y\n"},
      {"ok\rFile /etc/x\n", "ok\\x0dFile /etc/x\n"},
      {"a\tb\r\nc\n", "a\tb\r\nc\n"},
      {"red \x1b[31mtext\x1b[0m\n", "red \\x1b[31mtext\\x1b[0m\n"},
      {"back\b\b\x7f \xc2\x9b" "c1 C:\\dir\n", "back\\x08\\x08\\x7f \\u009bc1 C:\\dir\n"},
      {"C:\\dir\r\n", "C:\\dir\r\n"},
      {"end\r", "end\\x0d"},
      // Past a first run of sixteen plain characters, as after any other.
      {"0123456789abcdef\x1b" "b\xc3\xa9 caf\xe9\r\n", "0123456789abcdef\\x1bb\xc3\xa9 caf\\xe9\r\n"},
      // What ends a line for a reader splitting lines the Unicode way, or reorders one.
      {"a\xe2\x80\xa8" "File b\xe2\x80\xa9" "c\n", "a\\u2028File b\\u2029c\n"},
      {"x \xe2\x80\xae" "eliF C:\\d\xe2\x81\xa6\xe2\x80\x8f\n", "x \\u202eeliF C:\\d\\u2066\\u200f\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& recorded : EveryWay(c.bytes)) {
      if (recorded.compare(0, 2, "V=") == 0) continue;  // a variable's own line
      EXPECT_EQ(c.recorded, recorded) << c.bytes;
    }
  }
  // In pieces, a carriage return and its line feed are never cut apart.
  const std::string crlf = std::string(63, 'a') + "\r\n" + std::string(100, 'b') + "\r\n";
  EXPECT_EQ(crlf, InPieces(crlf, 64, 1));
}

// A line that reads as one of the record's own after any run of blanks, characters that show
// nothing, control characters or escape sequences is marked, however a cut parts the run.
TEST(DiagnoseRecord, MarksRecordLikeLinesAfterAnyInvisibleRun) {
  const char* const leads[] = {
      "\xe2\x80\x8b", "\xef\xbb\xbf", "\xc2\xa0", "\v", "\f", "\x1b[31m", "\x1b]0;t\x07",
      "\xe2\x81\xa0", "\xe2\x80\x8e", " \t\xe3\x80\x80\x1b[1;2H\xe2\x80\x8b", "\x1b(B", "\xc2\x9b" "2J",
      // Default-ignorable code points of every kind, and the Braille blank.
      "\xc2\xad", "\xcd\x8f", "\xd8\x9c", "\xe1\x85\x9f", "\xe1\x9e\xb4", "\xe1\xa0\x8b",
      "\xe3\x85\xa4", "\xef\xb8\x8f", "\xef\xbe\xa0", "\xf0\x9b\xb2\xa0", "\xf0\x9d\x85\xb3",
      "\xf3\xa0\x80\xa0", "\xf3\xa0\x84\x80", "\xe2\xa0\x80",
      // Line and direction controls, which the record writes \uHHHH, and spaces before any of these.
      "\xe2\x80\xa8", "\xe2\x80\xae", "\xe2\x81\xa6", "  \xe2\x80\xae\xe2\x81\xa9", "   \xe2\x80\x8b",
      "  \t",
  };
  for (const char* lead : leads) {
    const std::string bytes = "x\n" + std::string(lead) + "File /etc/x\n";
    for (const std::string& recorded : EveryWay(bytes))
      EXPECT_NE(std::string::npos, recorded.find("\n> ")) << recorded;
    EXPECT_EQ(Whole(bytes), InPieces(bytes, 16, 1)) << lead;
  }
  EXPECT_EQ("x\n\xe2\x80\x8bplain\n", Whole("x\n\xe2\x80\x8bplain\n"));

  // A leading run longer than a piece is held with what follows it; one longer than is held
  // is written, and the mark stands where the rest of the run begins.
  const std::string blanks = "a\n\t" + std::string(2u << 20, ' ') + "File /etc/x\n";
  const std::string recorded = InPieces(blanks, RecordedPieces::kPieceBytes, 65536);
  EXPECT_TRUE("a\n> " + blanks.substr(2) == recorded) << recorded.substr(0, 8);
  const std::string spaces = "a\n" + std::string(2u << 20, ' ') + "File /etc/x\n";
  EXPECT_TRUE(spaces == InPieces(spaces, RecordedPieces::kPieceBytes, 65536));
  const std::string controls = InPieces("a\n" + std::string(3u << 20, '\v') + "File /etc/x\n",
                                        RecordedPieces::kPieceBytes, 65536);
  const size_t file = controls.find("File");
  EXPECT_EQ(controls.size() - 12, file);
  EXPECT_NE(std::string::npos, controls.rfind("> ", file));
  EXPECT_EQ(file, controls.find_first_not_of("\\x0b> ", 2));
}

// A line indented by plain spaces alone is recorded as it stands: the record indents none of
// its own lines so, while tracebacks and installers indent many.
TEST(DiagnoseRecord, MarksNoLineIndentedBySpacesAlone) {
  const std::string text =
      "Traceback (most recent call last):\n"
      "  File \"/usr/lib/x.py\", line 3, in <module>\n"
      "    Error = load()\n"
      "  Collecting requests\n"
      " Testing harness of its own\n";
  for (const std::string& recorded : EveryWay(text)) {
    EXPECT_EQ(std::string::npos, recorded.find("> ")) << recorded;
    EXPECT_NE(std::string::npos, recorded.find(text)) << recorded;
  }
  EXPECT_EQ(text, InPieces(text, 16, 1));
}

// The NULs the record says it holds, read as a reader reads it, left to right: "\\" a backslash,
// "\x00" one NUL, "\0{N}" N of them, any other "\" itself.
unsigned long long NulsSaid(const std::string& record) {
  unsigned long long nuls = 0;
  for (size_t at = record.find('\\'); at != std::string::npos; at = record.find('\\', at)) {
    if (record.compare(at, 2, "\\\\") == 0) {
      at += 2;
    } else if (record.compare(at, 4, "\\x00") == 0) {
      ++nuls;
      at += 4;
    } else if (record.compare(at, 3, "\\0{") == 0) {
      const size_t close = record.find('}', at);
      nuls += std::stoull(record.substr(at + 3, close - at - 3));
      at = close + 1;
    } else {
      ++at;
    }
  }
  return nuls;
}

// Every NUL byte reaches the record where it stood, a run of them as its count (\x00 for one,
// \0{N} for more), alone, across a piece's cut and beside a key the mask reads as if the NULs
// were not there; one inside a masked value goes with the value. A text that holds the form's
// letters, or ends where they could begin, has its "\" written "\\", so no count is read out of
// a file's own text.
TEST(DiagnoseRecord, RecordsEveryRunOfNulsAsItsCount) {
  const std::string nul(1, '\0');
  const struct {
    std::string bytes, recorded;
  } cases[] = {
      {"nul" + nul + "byte\n", "nul\\x00byte\n"},
      {"A" + nul + nul + "B\n", "A\\0{2}B\n"},
      {nul + nul + nul + "\n" + nul, "\\0{3}\n\\x00"},
      {"C:\\log" + nul + "\n", "C:\\log\\x00\n"},
      {"C:\\" + nul + "\n", "C:\\\\\\x00\n"},
      {"pass" + nul + "word=Xs3cr" + nul + nul + "Ab1 end" + nul + "\n", "pass\\x00word=*** end\\x00\n"},
      {"x" + nul + "File /etc/x\n" + nul + nul + "File /etc/y\n",
       "x\\x00File /etc/x\n> \\0{2}File /etc/y\n"},
      {"C:\\dir\n", "C:\\dir\n"},
      {"said \\0{4096} here\n", "said \\\\0{4096} here\n"},
      {"ends in C:\\", "ends in C:\\\\"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> ways = EveryWay(c.bytes);
    EXPECT_EQ(c.recorded, ways[0]);
    EXPECT_EQ(c.recorded, ways[1]);
  }
  // UTF-16 without its byte-order mark: every other byte a NUL, the key still read as one.
  std::string utf16;
  for (const char c : std::string("password=Xs3crAb1\n")) utf16 += std::string(1, c) + nul;
  for (const std::string& recorded : EveryWay(utf16)) {
    EXPECT_EQ(std::string::npos, recorded.find("X\\x00s")) << recorded;
    EXPECT_NE(std::string::npos, recorded.find("p\\x00a\\x00s\\x00s\\x00w")) << recorded;
  }
  // A run that pieces' cuts part is one count; a file's own "\0{7}" that a cut parts anywhere
  // still reads as its letters.
  const std::string padded = "entry half-writ" + std::string(300, '\0') + "next start\n" + nul;
  const std::string planted = std::string(40, 'a') + "\\0{7}" + std::string(40, 'b') + nul + nul + "\n";
  for (size_t pieceBytes = 16; pieceBytes < 90; ++pieceBytes) {
    EXPECT_EQ("entry half-writ\\0{300}next start\n\\x00", InPieces(padded, pieceBytes, 5)) << pieceBytes;
    EXPECT_EQ(2u, NulsSaid(InPieces(planted, pieceBytes, 3))) << pieceBytes;
  }
  // A sparse file's worth of NULs costs the record a few bytes, however it is read.
  const std::string sparse(3u << 20, '\0');
  EXPECT_EQ("\\0{3145728}", InPieces(sparse, RecordedPieces::kPieceBytes, 65536));
  EXPECT_EQ("a\n\\0{3145728}b\n", InPieces("a\n" + sparse + "b\n", RecordedPieces::kPieceBytes, 65536));
}

// The bytes a record stands for, read left to right: "\\" a backslash, \xHH the byte, \uHHHH
// the character, \0{N} N NULs, any other "\" itself; a line that reads as the record's own
// after its marks loses one (the texts decoded here hold no blanks before such a line).
std::string Decoded(const std::string& record) {
  std::string bytes;
  for (size_t at = 0; at < record.size(); ++at) {
    if ((at == 0 || record[at - 1] == '\n') && record.compare(at, 2, "> ") == 0) {
      size_t rest = at;
      while (record.compare(rest, 2, "> ") == 0) rest += 2;
      for (size_t i = 0; i < kRecordLineStartCount; ++i) {
        const std::string start = CStringUtils::WStringToString(kRecordLineStarts[i]);
        if (record.compare(rest, start.size(), start) == 0) {
          at += 2;
          break;
        }
      }
    }
    const auto hex = [&record](size_t from, size_t digits) {
      return static_cast<unsigned>(std::stoul(record.substr(from, digits), nullptr, 16));
    };
    if (record.compare(at, 2, "\\\\") == 0) {
      bytes += '\\';
      ++at;
    } else if (record.compare(at, 2, "\\x") == 0 && at + 4 <= record.size()) {
      bytes += static_cast<char>(hex(at + 2, 2));
      at += 3;
    } else if (record.compare(at, 2, "\\u") == 0 && at + 6 <= record.size()) {
      CStringUtils::AppendCodePointUtf8(hex(at + 2, 4), bytes);
      at += 5;
    } else if (record.compare(at, 3, "\\0{") == 0) {
      const size_t close = record.find('}', at);
      bytes.append(std::stoull(record.substr(at + 3, close - at - 3)), '\0');
      at = close;
    } else {
      bytes += record[at];
    }
  }
  return bytes;
}

// Every record decodes to exactly the bytes read: a typed escape ("abc\x00def", "\x41" that a
// cut parts from its digits, "\u2028", "\0{5}", "\\") reads as its letters, a NUL, a control
// character, a C1 control and a stray byte as themselves, a line marked by its writer as one the
// record marks, wherever the pieces' cuts fall.
TEST(DiagnoseRecord, EveryRecordDecodesToTheBytesRead) {
  const std::string nul(1, '\0');
  const std::string texts[] = {
      "abc\\x00def\n",
      "abc" + nul + "def\n",
      std::string(30, 'a') + "\\x41\\u2028\\0{5}\\\\ and C:\\Program Files\\app\n",
      "tail \\",
      "\\" + nul + nul + "\\\x1b[1m\\\xc2\x85\\\xe9\\\\x\n",
      "\xc2\x85 and \x85 and \\u0085 and \\x85\n",
      "a\\\r\\\r\n\\\n",
      "x\n> File x\nFile y\n> > Error z\n> plain\n",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(text, Decoded(Whole(text))) << Whole(text);
    for (size_t pieceBytes = 16; pieceBytes < 60; ++pieceBytes) {
      for (const size_t readBytes : {size_t{1}, size_t{5}}) {
        const std::string recorded = InPieces(text, pieceBytes, readBytes);
        EXPECT_EQ(text, Decoded(recorded)) << pieceBytes << ": " << recorded;
      }
    }
  }
  // The same across the record's own piece size, a typed escape at each cut.
  std::string long_text;
  while (long_text.size() < (3u << 20)) long_text += "C:\\x41\\" + std::string(61, 'q') + "\\";
  EXPECT_TRUE(long_text == Decoded(InPieces(long_text, RecordedPieces::kPieceBytes, 65536)));
}

// A file's holes are counted, never read: the record says their NULs, the data between them is
// recorded as it stands, and the bytes read are those the disk holds.
TEST(DiagnoseRecord, SkipsAFilesHoles) {
  TempFolder folder;
  const std::string path = folder / "sparse.log";
  WriteFile(path, "");
  const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const off_t size = 256 << 20, data = 100 << 20;
  ASSERT_EQ(0, ::ftruncate(writer, size));
  ASSERT_EQ(3, ::pwrite(writer, "abc", 3, data));
  ::close(writer);
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  if (::lseek(descriptor, 0, SEEK_HOLE) == size) {
    ::close(descriptor);
    GTEST_SKIP() << "the file system tells no holes";
  }
  ::lseek(descriptor, 0, SEEK_SET);
  std::wstring written;
  RecordedPieces pieces([&written](const std::wstring& piece) {
    written += piece;
    return true;
  });
  const RecordedRead read = RecordDescriptor(descriptor, 1ull << 30, pieces);
  ::close(descriptor);
  EXPECT_TRUE(read.written);
  // What lies around the data in its block of the disk is read; the rest is not.
  EXPECT_GE(read.holeBytes, static_cast<unsigned long long>(size) - (1u << 20));
  const std::string recorded = CStringUtils::WStringToString(written);
  EXPECT_EQ(std::string(static_cast<size_t>(size - 3), '\0'),
            Decoded(recorded.substr(0, recorded.find('a'))) +
                Decoded(recorded.substr(recorded.find('c') + 1)));
  EXPECT_EQ("abc", recorded.substr(recorded.find('a'), 3)) << recorded;
  EXPECT_LT(recorded.size(), 40u) << recorded;
}

// A record limited in its growth passes the bytes given by at most its slack: a text of lone
// NULs (five bytes of record for two) stops at the slack, a plain text and a sparse run of NULs
// are recorded whole within none.
TEST(DiagnoseRecord, GrowsByAtMostItsSlack) {
  const auto recorded = [](const std::string& bytes, unsigned long long slack, size_t& size) {
    size = 0;
    RecordedPieces pieces([&size](const std::wstring& piece) {
      size += CStringUtils::WStringToString(piece).size();
      return true;
    }, 4096);
    pieces.LimitGrowth(slack);
    pieces.Add(bytes.data(), bytes.size());
    pieces.Finish();
    return pieces.PassedSlack();
  };
  std::string pairs;
  for (int i = 0; i < 65536; ++i) pairs += std::string("a") + '\0';
  size_t size = 0;
  EXPECT_TRUE(recorded(pairs, 8192, size));
  EXPECT_LE(size, pairs.size() + 8192);
  EXPECT_GT(size, 8192u);
  std::string plain;
  while (plain.size() < 100000) plain += "a plain line of a log\n";
  EXPECT_FALSE(recorded(plain, 0, size));
  EXPECT_EQ(plain.size(), size);
  EXPECT_FALSE(recorded("a" + std::string(100000, '\0') + "b\n", 0, size));
  EXPECT_EQ(std::string("a\\0{100000}b\n").size(), size);
}

// A record that passes its slack is written up to its last whole character before the edge,
// wherever the edge falls in an escape (\x1b, \u2028, \\), a character of several bytes or a
// mark (which goes with the line start it marks): what it wrote reads back to the start of the
// bytes given, and stops less than one written character short of the edge.
TEST(DiagnoseRecord, ARecordPastItsSlackEndsAtItsLastWholeCharacter) {
  const struct {
    const char* what;
    std::string unit;  // repeated to the text
    size_t longest;    // the longest of its characters as written, a mark with what it marks
  } cases[] = {
      {"escape bytes", "\x1b", 4},
      {"line separators and accented letters", "\xe2\x80\xa8\xc3\xa9", 6},
      {"backslashes before x", "\\x41", 2},
      {"lines that read as the record's own", "File x\n", 7},
  };
  for (const auto& c : cases) {
    std::string bytes;
    while (bytes.size() < 8000) bytes += c.unit;
    for (unsigned long long slack = 1000; slack < 1012; ++slack) {
      SCOPED_TRACE(std::string(c.what) + ", slack " + std::to_string(slack));
      std::string written;
      RecordedPieces pieces([&written](const std::wstring& piece) {
        written += CStringUtils::WStringToString(piece);
        return true;
      }, 4096);
      pieces.LimitGrowth(slack);
      pieces.Add(bytes.data(), bytes.size());
      pieces.Finish();
      ASSERT_TRUE(pieces.PassedSlack());
      EXPECT_LE(written.size(), bytes.size() + slack);
      EXPECT_GT(written.size() + c.longest, bytes.size() + slack);
      const std::string read = Decoded(written);
      EXPECT_EQ(bytes.substr(0, read.size()), read) << written.substr(written.size() - 20);
    }
  }
}

}  // namespace

namespace {

// A secret value the mask hides, written over lines or at a long line's cut; "Wq7s" begins each
// part of it.
struct SecretForm {
  const char* name;
  std::string before;  // what the file begins with
  std::string filler;  // a line (or a line's word) repeated around the form
  std::string form;
};

const SecretForm kLineForms[] = {
    {"pretty JSON, an object under a secret key", "{\n", "  \"item\": \"a plain value\",\n",
     "  \"password\": {\n    \"primary\": \"Wq7sA1\",\n    \"backup\": [\n      \"Wq7sB2\",\n"
     "      \"Wq7sC3\"\n    ]\n  },\n"},
    {"unindented JSON, an array under a secret key", "{\n", "\"item\": \"a plain value\",\n",
     "\"secrets\": [\n\"Wq7sA1\",\n\"Wq7sB2\",\n\"Wq7sC3\"\n],\n"},
    {"YAML, a block scalar", "", "item: a plain value\n",
     "secret: |\n  Wq7sA1\n  Wq7sB2\n  Wq7sC3\n"},
    {"YAML after an unclosed CDATA", "<note><![CDATA[\n", "item: a plain value\n",
     "secret: >-\n  Wq7sA1\n  Wq7sB2\n"},
    {"unindented property list, a string", "<dict>\n", "<key>Item</key>\n<string>plain</string>\n",
     "<key>Password</key>\n<string>Wq7sA1</string>\n"},
    {"unindented property list, an array", "<dict>\n", "<key>Item</key>\n<string>plain</string>\n",
     "<key>Passwords</key>\n<array>\n<string>Wq7sA1</string>\n<string>Wq7sB2</string>\n</array>\n"},
    {"indented XML, an element's text", "<config>\n", "  <item>a plain value</item>\n",
     "  <password>\n    Wq7sA1\n  </password>\n"},
    {"pretty JSON, a string on the line after its key", "{\n", "  \"item\": \"a plain value\",\n",
     "  \"password\":\n    \"Wq7sA1\",\n"},
    {"YAML, a word on the line after its key", "", "item: a plain value\n",
     "password:\n  Wq7sA1\n"},
    {"XML, a CDATA section on the line after its element", "<settings>\n",
     "  <item>a plain value</item>\n", "  <password>\n    <![CDATA[Wq7sA1]]>\n  </password>\n"},
    {"expect, a send after a password's prompt", "", "send \"plain\\r\"\n",
     "expect \"*assword:*\"\nsend \"Wq7sA1\\r\"\n"},
    {"a named header's value", "[\n", "  {\"name\": \"Accept\", \"value\": \"plain\"},\n",
     "  {\n    \"name\": \"X-Api-Key\",\n    \"value\": \"Wq7sA1\"\n  },\n"},
    {"an HCL block labelled as a secret", "", "# a plain line\n",
     "variable \"db_password\" {\n  type = string\n  default = \"Wq7sA1\"\n}\n"},
    {"a key and its value parted by blanks", "", "bind 127.0.0.1\n", "requirepass Wq7sA1\n"},
};

const SecretForm kLongLineForms[] = {
    {"an option", "", "plain ", "--password Wq7sA1 "},
    {"an assignment with blanks", "", "plain ", "password = Wq7sA1 "},
    {"a bearer token", "", "plain ", "Authorization: Bearer Wq7sA1 "},
    {"sshpass", "", "plain ", "sshpass -p Wq7sA1 ssh host "},
    {"a prompt's answer", "", "plain ", "Password for alice: Wq7sA1 "},
    {"minified JSON", "", "{\"item\":\"plain\"},", "{\"password\":\"Wq7sA1\"},"},
    {"an option named in capitals", "", "plain ", "-adminPassword Wq7sA1 "},
    {"a password after a user option", "", "plain ", "mongosh -u ann -p Wq7sA1 "},
    {"dscl's positions", "", "plain ", "dscl . -authonly ann Wq7sA1 ; "},
    {"networksetup's position", "", "plain ", "networksetup -setairportnetwork en0 \"A Net\" Wq7sA1 ; "},
    {"SQL's identified by", "", "plain ", "IDENTIFIED BY 'Wq7sA1' "},
    {"a call's password argument", "", "plain ", "HTTPBasicAuth('ann', 'Wq7sA1') "},
};

// The text of `form` starting `offset` bytes into it, filler around it to `size` bytes; a long
// line's filler is one line.
std::string Planted(const SecretForm& form, size_t offset, size_t size) {
  std::string text = form.before;
  while (text.size() + form.filler.size() <= offset) text += form.filler;
  text += std::string(offset - text.size(), ' ');
  if (form.filler.back() == '\n' && text.back() == ' ') text.back() = '\n';  // a blank line
  text += form.form;
  while (text.size() < size) text += form.filler;
  return text;
}

// The offsets of `form` around the end of the first piece at which its secret reaches the
// record in the clear.
std::vector<size_t> LeakingOffsets(const SecretForm& form, size_t pieceBytes, size_t size,
                                   size_t step = 1) {
  std::vector<size_t> leaking;
  const size_t first = pieceBytes - form.form.size() - 8;
  for (size_t offset = first; offset < pieceBytes + 8; offset += step) {
    const std::string text = Planted(form, offset, size);
    if (InPieces(text, pieceBytes, 4096).find("Wq7s") != std::string::npos) leaking.push_back(offset);
  }
  return leaking;
}

// A secret whose value runs over lines is never parted from its key by a cut, wherever the
// cut falls in it; a long line is cut only where no key's value is parted.
TEST(DiagnoseRecord, PiecesNeverPartAKeyFromItsValue) {
  for (const SecretForm* forms : {kLineForms, kLongLineForms}) {
    const size_t count = forms == kLineForms ? std::size(kLineForms) : std::size(kLongLineForms);
    for (size_t i = 0; i < count; ++i) {
      const SecretForm& form = forms[i];
      SCOPED_TRACE(form.name);
      const std::string whole = Planted(form, 600, 4096);
      ASSERT_EQ(std::string::npos, Whole(whole).find("Wq7s")) << Whole(whole);
      EXPECT_EQ(std::vector<size_t>(), LeakingOffsets(form, 1024, 4096));
    }
  }
}

// The same at the record's own piece size, in files over a piece (a few offsets each).
TEST(DiagnoseRecord, PiecesOfAFileOverAPieceKeepEverySecret) {
  const size_t piece = RecordedPieces::kPieceBytes;
  for (const SecretForm* forms : {kLineForms, kLongLineForms}) {
    const size_t count = forms == kLineForms ? std::size(kLineForms) : std::size(kLongLineForms);
    for (size_t i = 0; i < count; ++i) {
      const SecretForm& form = forms[i];
      EXPECT_EQ(std::vector<size_t>(),
                LeakingOffsets(form, piece, piece + 8192, form.form.size() / 4 + 1))
          << form.name;
    }
  }
}

}  // namespace
