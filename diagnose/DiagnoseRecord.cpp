// peluxdiagnose's record of outside bytes, taken in pieces.
#include "DiagnoseRecord.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "DiagnoseEnvironment.h"
#include "StringUtils.h"

// Every line Diagnose.cpp writes of its own begins with one of these (after tabs), the
// console-only lines aside.
const wchar_t* const kRecordLineStarts[] = {
    L"Korvane Q6 Pelux Diagnose Utility",
    L"Test started: ",
    L"Collecting ",  // system files, key directories, runtime information
    L"File ",
    L"***Korvan BEGIN_FILE***",
    L"***Korvane END_FILE***",
    L"Failed to ",  // read file, list folder, collect log files
    L"Error ",      // appending file to log, querying environment
    L"Folder list for ",
    L"Environment variables",
    L"Running Q6 tests...",
    L"Testing harness ",
    L"Information for ",
    L"Return code: ",
};
const size_t kRecordLineStartCount = sizeof kRecordLineStarts / sizeof kRecordLineStarts[0];
const wchar_t kRecordedLineMark[] = L"> ";

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool ReadsAsRecordLine(const std::wstring& text, size_t start) {
  while (start < text.size() && IsBlank(text[start])) ++start;
  for (size_t i = 0; i < kRecordLineStartCount; ++i) {
    const wchar_t* begin = kRecordLineStarts[i];
    if (text.compare(start, std::wcslen(begin), begin) == 0) return true;
  }
  return false;
}

}  // namespace

std::wstring MarkRecordLikeLines(const std::wstring& text, bool& atLineStart) {
  std::wstring marked;
  marked.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (atLineStart && ReadsAsRecordLine(text, i)) marked += kRecordedLineMark;
    marked += text[i];
    atLineStart = text[i] == L'\n' || text[i] == L'\r';
  }
  return marked;
}

namespace {

// Where `piece` first stands in [begin, end), or `end`; never looks past the line.
size_t FindIn(const std::string& bytes, size_t begin, size_t end, const char* piece) {
  const size_t length = std::strlen(piece);
  if (end - begin < length) return end;
  const void* at = ::memmem(bytes.data() + begin, end - begin, piece, length);
  return at == nullptr ? end : static_cast<size_t>(static_cast<const char*>(at) - bytes.data());
}

bool Holds(const std::string& bytes, size_t begin, size_t end, const char* piece) {
  return FindIn(bytes, begin, end, piece) != end;
}

// Whether the line [begin, end) ends (blanks aside) with an element's opening tag, whose text
// then follows on the next line.
bool EndsWithOpeningTag(const std::string& bytes, size_t begin, size_t end) {
  while (end > begin && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t' || bytes[end - 1] == '\r'))
    --end;
  if (end == begin || bytes[end - 1] != '>') return false;
  size_t open = end - 1;
  while (open > begin && bytes[open] != '<') --open;
  if (bytes[open] != '<' || open + 1 >= end) return false;
  const char first = bytes[open + 1];
  return first != '/' && first != '?' && first != '!' && bytes[end - 2] != '/';
}

}  // namespace

size_t PieceCut(const std::string& bytes, size_t bound) {
  bool pem = false;
  bool cdata = false;
  bool element = false;
  size_t lastLineEnd = 0;
  size_t lastGood = 0;
  size_t lineBegin = 0;
  for (size_t i = 0; i < bound; ++i) {
    if (bytes[i] != '\n') continue;
    // The shapes still open at the end of this line.
    if (Holds(bytes, lineBegin, i, "-----BEGIN") && Holds(bytes, lineBegin, i, "PRIVATE KEY")) pem = true;
    if (Holds(bytes, lineBegin, i, "-----END")) pem = false;
    for (size_t at = lineBegin; at < i;) {
      const size_t mark = FindIn(bytes, at, i, cdata ? "]]>" : "<![CDATA[");
      if (mark == i) break;
      at = mark + (cdata ? 3 : 9);
      cdata = !cdata;
    }
    // An element whose text runs over lines is open from its tag's line to a closing tag.
    const char next = bytes[i + 1];
    if (element && Holds(bytes, lineBegin, i, "</")) element = false;
    if (next != '<' && EndsWithOpeningTag(bytes, lineBegin, i)) element = true;
    const bool indentedNext = next == ' ' || next == '\t';
    lastLineEnd = i + 1;
    if (!pem && !cdata && !element && !indentedNext) lastGood = i + 1;
    lineBegin = i + 1;
  }
  if (lastGood > bound / 8) return lastGood;
  if (lastLineEnd > 0) return lastLineEnd;
  // One line longer than the piece: after a blank that parts no key from its value, in the
  // piece's second half.
  for (size_t i = bound; i-- > bound / 2;) {
    if ((bytes[i] == ' ' || bytes[i] == '\t') && i > 0 && bytes[i - 1] != ':' &&
        bytes[i - 1] != '=' && bytes[i - 1] != ' ' && bytes[i - 1] != '\t')
      return i + 1;
  }
  // Never inside a UTF-8 character: back over at most three continuation bytes.
  size_t cut = bound;
  while (cut > bound - 3 && cut > 1 &&
         (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
    --cut;
  return (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80 ? bound : cut;
}

RecordedPieces::RecordedPieces(Writer write, size_t pieceBytes)
    : write_(std::move(write)), pieceBytes_(pieceBytes < 16 ? 16 : pieceBytes) {
  pending_.reserve(pieceBytes_ + 1);
}

namespace {

// The longest of the record's line starts.
size_t LongestRecordLineStart() {
  size_t longest = 0;
  for (size_t i = 0; i < kRecordLineStartCount; ++i)
    longest = std::max(longest, std::wcslen(kRecordLineStarts[i]));
  return longest;
}

// Blanks a line may begin with and still be held back whole, so that what follows them is seen
// with them.
const size_t kHeldBlanks = 4096;

}  // namespace

bool RecordedPieces::Emit(size_t size) {
  if (failed_) return false;
  const bool last = size == pending_.size() && finishing_;
  std::wstring text = held_ + RecordedBytes(pending_.substr(0, size));
  held_.clear();
  pending_.erase(0, size);
  // A line that begins near the piece's end may read as one of the record's own only with what the
  // next piece brings: it is held back, masked, until its start can be told.
  size_t tail = text.find_last_of(L"\r\n");
  tail = tail == std::wstring::npos ? 0 : tail + 1;
  if (!last && (tail > 0 || lineStart_)) {
    size_t blanks = tail;
    while (blanks < text.size() && (text[blanks] == L' ' || text[blanks] == L'\t')) ++blanks;
    static const size_t longest = LongestRecordLineStart();
    if (blanks - tail <= kHeldBlanks && text.size() - blanks < longest) {
      held_ = text.substr(tail);
      text.erase(tail);
    }
  }
  if (!text.empty() && !write_(MarkRecordLikeLines(text, lineStart_))) failed_ = true;
  return !failed_;
}

bool RecordedPieces::Add(const char* bytes, size_t size) {
  while (size > 0 && !failed_) {
    // One byte beyond the piece, to see how the line after a cut begins.
    const size_t room = pieceBytes_ + 1 - pending_.size();
    const size_t take = size < room ? size : room;
    pending_.append(bytes, take);
    bytes += take;
    size -= take;
    if (pending_.size() > pieceBytes_) Emit(PieceCut(pending_, pieceBytes_));
  }
  return !failed_;
}

bool RecordedPieces::Finish() {
  finishing_ = true;
  while (!failed_ && !pending_.empty()) {
    Emit(pending_.size() > pieceBytes_ ? PieceCut(pending_, pieceBytes_) : pending_.size());
  }
  // What was held back for a piece that never came.
  if (!failed_ && !held_.empty()) Emit(0);
  finishing_ = false;
  return !failed_;
}

namespace {

// UTF-16 of either byte order decoded as it comes, into UTF-8; an odd byte or a high surrogate
// at the end of one read waits for the next.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

  std::string Decode(const char* bytes, size_t size) {
    std::string out;
    out.reserve(size * 3 / 2 + 4);
    for (size_t i = 0; i < size; ++i) {
      if (!haveByte_) {
        byte_ = static_cast<unsigned char>(bytes[i]);
        haveByte_ = true;
        continue;
      }
      haveByte_ = false;
      const unsigned char second = static_cast<unsigned char>(bytes[i]);
      const unsigned unit = bigEndian_ ? (byte_ << 8 | second) : (second << 8 | byte_);
      if (high_ != 0) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          CStringUtils::AppendCodePointUtf8(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00), out);
          high_ = 0;
          continue;
        }
        CStringUtils::AppendCodePointUtf8(0xFFFD, out);
        high_ = 0;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_ = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        CStringUtils::AppendCodePointUtf8(0xFFFD, out);
      } else {
        CStringUtils::AppendCodePointUtf8(unit, out);
      }
    }
    return out;
  }

  // What is left at the end: an odd byte or a lone high surrogate.
  std::string Finish() {
    std::string out;
    if (high_ != 0 || haveByte_) CStringUtils::AppendCodePointUtf8(0xFFFD, out);
    high_ = 0;
    haveByte_ = false;
    return out;
  }

 private:
  bool bigEndian_;
  unsigned char byte_ = 0;
  bool haveByte_ = false;
  unsigned high_ = 0;
};

}  // namespace

RecordedRead RecordDescriptor(int descriptor, unsigned long long cap, RecordedPieces& pieces) {
  RecordedRead result;
  std::vector<char> buffer(65536);
  unsigned long long total = 0;
  bool first = true;
  bool utf16 = false;
  Utf16Decoder decoder(false);
  std::string start;  // the first bytes, until the mark can be told
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      result.readError = errno;
      break;
    }
    if (got == 0) break;
    size_t size = static_cast<size_t>(got);
    if (total + size > cap) {
      size = static_cast<size_t>(cap - total);
      result.cut = true;
    }
    total += size;
    const char* bytes = buffer.data();
    if (first) {
      start.append(bytes, size);
      if (start.size() < 2 && !result.cut) continue;
      first = false;
      const bool little = start.compare(0, 2, "\xFF\xFE") == 0;
      utf16 = little || start.compare(0, 2, "\xFE\xFF") == 0;
      if (utf16) {
        decoder = Utf16Decoder(!little);
        start.erase(0, 2);
      }
      bytes = start.data();
      size = start.size();
    }
    if (utf16) {
      const std::string text = decoder.Decode(bytes, size);
      if (!pieces.Add(text.data(), text.size())) result.written = false;
    } else if (!pieces.Add(bytes, size)) {
      result.written = false;
    }
    if (!start.empty()) start.clear();
    if (!result.written || result.cut) break;
  }
  if (first && !start.empty() && result.written) result.written = pieces.Add(start.data(), start.size());
  if (utf16 && result.written) {
    const std::string rest = decoder.Finish();
    result.written = pieces.Add(rest.data(), rest.size());
  }
  if (result.written) result.written = pieces.Finish();
  return result;
}
