// peluxdiagnose's record of outside bytes in pieces: the input's first byte chooses the piece's
// size (16 to 1036 bytes), the rest is a file's content (a UTF-16 one after its mark), read
// through its descriptor. Every cut falls within its piece, never between a carriage return and
// its line feed and, in a text that is UTF-8, between two characters; every text written has a
// narrow form and no control character but a tab, a line feed and a carriage return before one,
// nor a character that ends or reorders a line as it stands; and in the whole record every line
// that reads as one of the record's own, after any blanks and invisible characters but a run of
// plain spaces alone, begins with the record's mark. Recorded with a slack (three times the first
// byte), what is written is the start of that record, grown by at most the slack.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "DiagnoseRecord.h"
#include "FuzzSupport.h"
#include "StringUtils.h"

namespace {

bool IsUtf8(const std::string& bytes) {
  std::vector<Pelux::UTF32> units(bytes.size() + 1);
  const Pelux::UTF8* source = reinterpret_cast<const Pelux::UTF8*>(bytes.data());
  Pelux::UTF32* target = units.data();
  return Pelux::ConvertUTF8toUTF32(&source, source + bytes.size(), &target,
                                   target + units.size(), Pelux::strictConversion) ==
         Pelux::conversionOK;
}

// Whether the record's line at `start` reads as one of the record's own, blanks and characters
// that show nothing aside; a line indented by plain spaces alone does not. The line ends at its
// line feed (or the carriage return before one): an empty line is not read on into the next.
bool ReadsAsRecordLine(const std::wstring& text, size_t start) {
  const size_t lineStart = start;
  while (start < text.size() && text[start] != L'\n' && text[start] != L'\r' &&
         (CStringUtils::IsUnicodeBlank(static_cast<char32_t>(text[start])) ||
          (text[start] >= 0x200B && text[start] <= 0x200F) || text[start] == 0x2060 ||
          text[start] == 0xFEFF))
    ++start;
  if (start > lineStart && text.find_first_not_of(L' ', lineStart) == start) return false;
  for (size_t i = 0; i < kRecordLineStartCount; ++i) {
    if (text.compare(start, std::wcslen(kRecordLineStarts[i]), kRecordLineStarts[i]) == 0)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t pieceBytes = 16 + static_cast<size_t>(data[0]) * 4;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The cut of a full piece, as the recorder asks for it.
  if (bytes.size() > pieceBytes) {
    const size_t cut = PieceCut(bytes, pieceBytes);
    if (cut == 0 || cut > pieceBytes) fuzzsupport::Fail("a cut outside its piece");
    if (IsUtf8(bytes) && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
      fuzzsupport::Fail("a cut inside a UTF-8 character");
    if (bytes[cut - 1] == '\r' && bytes[cut] == '\n') fuzzsupport::Fail("a cut inside a line end");
  }

  fuzzsupport::TempFile file(data + 1, size - 1);
  if (!file.ok()) return 0;
  const int descriptor = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  std::wstring record;
  RecordedPieces pieces(
      [&record](const std::wstring& text) {
        if (!text.empty() && CStringUtils::WStringToString(text).empty())
          fuzzsupport::Fail("a recorded piece with no narrow form");
        for (size_t i = 0; i < text.size(); ++i) {
          const wchar_t c = text[i];
          const bool lineEnd = c == L'\n' || (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n');
          if (!lineEnd && c != L'\t' && (c < 0x20 || (c >= 0x7f && c <= 0x9f)))
            fuzzsupport::Fail("a control character recorded as it stands");
          if (CStringUtils::EndsOrReordersLine(static_cast<char32_t>(c)))
            fuzzsupport::Fail("a line or direction control recorded as it stands");
        }
        record += text;
        return true;
      },
      pieceBytes);
  const RecordedRead read = RecordDescriptor(descriptor, 1u << 20, pieces);
  ::close(descriptor);
  if (read.readError != 0 || !read.written) fuzzsupport::Fail("a file not recorded");

  // The same bytes with a slack: what is written is the start of the record above, and passes the
  // bytes given by at most the slack.
  const unsigned long long slack = static_cast<unsigned long long>(data[0]) * 3;
  const int again = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  if (again < 0) return 0;
  std::wstring limited;
  RecordedPieces bounded(
      [&limited](const std::wstring& text) {
        limited += text;
        return true;
      },
      pieceBytes);
  bounded.LimitGrowth(slack);
  RecordDescriptor(again, 1u << 20, bounded);
  ::close(again);
  if (record.compare(0, limited.size(), limited) != 0)
    fuzzsupport::Fail("a record cut at its slack that is not the record's start");
  if (bounded.Grown() > slack) fuzzsupport::Fail("a record past its slack");
  if (!bounded.PassedSlack() && limited != record)
    fuzzsupport::Fail("a record within its slack that is not the record");

  const size_t mark = std::wcslen(kRecordedLineMark);
  for (size_t start = 0; start <= record.size();) {
    if (ReadsAsRecordLine(record, start) && record.compare(start, mark, kRecordedLineMark) != 0)
      fuzzsupport::Fail("a recorded line that reads as the record's own");
    const size_t end = record.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  fuzzsupport::EndInput();
  return 0;
}
