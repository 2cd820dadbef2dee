// peluxdiagnose's record of outside bytes, taken in pieces.
#include "DiagnoseRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "DiagnoseMaskBlocks.h"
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
    L"Read as ",  // a binary property list
};
const size_t kRecordLineStartCount = sizeof kRecordLineStarts / sizeof kRecordLineStarts[0];
const wchar_t kRecordedLineMark[] = L"> ";

namespace {

const size_t npos = std::wstring::npos;

// What shows nothing where a line begins, beside the Unicode blanks: every default-ignorable
// code point (Unicode's Default_Ignorable_Code_Point, from DerivedCoreProperties.txt: joiners,
// direction marks and controls, variation selectors, tags, the Hangul fillers and the reserved
// code points kept for their kind), the interlinear annotation characters and the Braille blank.
const struct {
  char32_t first, last;
} kInvisibleRanges[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x206F},   {0x2800, 0x2800},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsInvisible(wchar_t given) {
  const char32_t c = static_cast<char32_t>(given);
  if (c < kInvisibleRanges[0].first) return false;
  for (const auto& range : kInvisibleRanges) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// A character as the record writes it at `at`, \xHH or \uHHHH: its code and its length in the
// text. False for anything else; `unfinished` when the text ends inside what may be one.
bool WrittenAt(const std::wstring& text, size_t at, unsigned& code, size_t& length,
               bool& unfinished) {
  if (text[at] != L'\\') return false;
  if (at + 1 == text.size()) {
    unfinished = true;
    return false;
  }
  const wchar_t kind = text[at + 1];
  if (kind != L'x' && kind != L'u') return false;
  const size_t digits = kind == L'x' ? 2 : 4;
  code = 0;
  for (size_t i = at + 2; i < at + 2 + digits; ++i) {
    if (i == text.size()) {
      unfinished = true;
      return false;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  length = 2 + digits;
  return true;
}

bool IsControlCode(unsigned code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

// A run of NULs as the record writes it at `at`, \0{N}: its length in the text. False for
// anything else; `unfinished` when the text ends inside what may be one.
bool NulRunAt(const std::wstring& text, size_t at, size_t& length, bool& unfinished) {
  if (text[at] != L'\\') return false;
  size_t i = at + 1;
  for (const wchar_t expected : {L'0', L'{'}) {
    if (i == text.size()) {
      unfinished = true;
      return false;
    }
    if (text[i++] != expected) return false;
  }
  const size_t digits = i;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
  if (i == text.size()) {
    unfinished = true;
    return false;
  }
  if (i == digits || text[i] != L'}') return false;
  length = i + 1 - at;
  return true;
}

// A control character at `at` (the line feed aside), as it stands or as the record writes it
// (\xHH, \u00HH, a run of NULs \0{N}): its code and its length in the text. False for anything else;
// `unfinished` when the text ends inside what may be one.
bool ControlAt(const std::wstring& text, size_t at, unsigned& code, size_t& length,
               bool& unfinished) {
  const wchar_t c = text[at];
  if (c != L'\n' && IsControlCode(static_cast<unsigned>(c))) {
    code = static_cast<unsigned>(c);
    length = 1;
    return true;
  }
  if (NulRunAt(text, at, length, unfinished)) {
    code = 0;
    return true;
  }
  if (unfinished) return false;
  // A C1 control is written \u0080 to \u009f; \x80 to \x9f, stray bytes, count too.
  return WrittenAt(text, at, code, length, unfinished) && IsControlCode(code);
}

// Where an escape sequence whose introducer ends at `at` ends (ESC or CSI `csi`): a control
// sequence runs to its final character, a string (OSC, DCS, APC and their kind) to BEL, ST or the
// line's end, any other to its final character. npos when the text ends inside it.
size_t EscapeSequenceEnd(const std::wstring& text, size_t at, unsigned introducer) {
  bool csi = introducer == 0x9b;
  bool string = introducer == 0x9d || introducer == 0x90 || introducer == 0x98 ||
                introducer == 0x9e || introducer == 0x9f;
  if (introducer == 0x1b) {
    if (at == text.size()) return npos;
    csi = text[at] == L'[';
    string = text[at] == L']' || text[at] == L'P' || text[at] == L'X' || text[at] == L'^' ||
             text[at] == L'_';
    if (csi || string) ++at;
  }
  if (string) {
    while (at < text.size() && text[at] != L'\n') {
      unsigned code = 0;
      size_t length = 0;
      bool unfinished = false;
      if (ControlAt(text, at, code, length, unfinished)) {
        if (code == 0x07 || code == 0x9c) return at + length;
        if (code == 0x1b && at + length < text.size() && text[at + length] == L'\\') {
          // ESC "\" ends the string; written, the "\" after \x1b is "\\".
          return at + length + (text.compare(at + length, 2, L"\\\\") == 0 ? 2 : 1);
        }
        at += length;
      } else if (unfinished) {
        return npos;
      } else {
        ++at;
      }
    }
    return at == text.size() ? npos : at;
  }
  if (csi) {
    while (at < text.size() && text[at] >= 0x30 && text[at] <= 0x3f) ++at;  // parameters
  }
  while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x2f) ++at;  // intermediates
  if (at == text.size()) return npos;
  return text[at] >= (csi ? 0x40 : 0x30) && text[at] <= 0x7e ? at + 1 : at;
}

// Where what shows of the line at `at` begins: past any run of Unicode blanks, format
// characters, control characters and escape sequences, as they stand or as the record writes
// them. The text's size when the run reaches its end or ends in something unfinished.
size_t LeadEnd(const std::wstring& text, size_t at) {
  while (at < text.size()) {
    const wchar_t c = text[at];
    if (c == L'\n') return at;
    // A space or a tab, most of any run, and a printable character of ASCII but "\" (which
    // may begin a character as the record writes it), where most lines show, at one look.
    if (c == L' ' || c == L'\t') {
      ++at;
      continue;
    }
    if (c > 0x20 && c < 0x7f && c != L'\\') return at;
    unsigned code = 0;
    size_t length = 0;
    bool unfinished = false;
    if (ControlAt(text, at, code, length, unfinished)) {
      at += length;
      if (code == 0x1b || code == 0x9b || code == 0x9d || code == 0x90 || code == 0x98 ||
          code == 0x9e || code == 0x9f) {
        at = EscapeSequenceEnd(text, at, code);
        if (at == npos) return text.size();
      }
    } else if (unfinished) {
      return text.size();
    } else if (IsInvisible(c) || CStringUtils::IsUnicodeBlank(static_cast<char32_t>(c))) {
      ++at;
    } else if (WrittenAt(text, at, code, length, unfinished) && text[at + 1] == L'u' &&
               CStringUtils::EndsOrReordersLine(code)) {
      at += length;  // a line or direction control as the record writes it
    } else if (unfinished) {
      return text.size();
    } else {
      return at;
    }
  }
  return at;
}

// Where the record's marks that begin the line at `at` end. A line that begins with the mark
// and then reads as one of the record's own is marked again, so that a reader who takes one mark
// off each line the mark begins that reads so gets the line back ("> File x" is written
// "> > File x", "File x" "> File x").
size_t MarksEnd(const std::wstring& text, size_t at) {
  static const size_t length = std::wcslen(kRecordedLineMark);
  while (text.size() - at >= length && std::wmemcmp(text.data() + at, kRecordedLineMark, length) == 0)
    at += length;
  return at;
}

// Whether the line at `start` reads as one of the record's own after its leading run. A run of
// plain spaces alone leaves it recorded as it stands: the record indents no line of its own so
// (its own lines begin at the line's start or after tabs), while tracebacks and installers'
// output indent many lines that way ("  File \"x.py\", line 3", "  Collecting x").
bool ReadsAsRecordLine(const std::wstring& text, size_t start) {
  // A line that begins with a printable character of ASCII other than a blank, a "\" (which
  // may begin a character as the record writes it) and the first of the mark and of the
  // record's line starts reads as none, as most lines do: told by one look.
  static const std::vector<bool> mayBegin = [] {
    std::vector<bool> first(0x80, true);
    for (wchar_t c = 0x21; c < 0x7f; ++c) first[static_cast<size_t>(c)] = false;
    first[L'\\'] = true;
    first[static_cast<size_t>(kRecordedLineMark[0])] = true;
    for (size_t i = 0; i < kRecordLineStartCount; ++i) first[static_cast<size_t>(kRecordLineStarts[i][0])] = true;
    return first;
  }();
  if (start < text.size() && static_cast<uint32_t>(text[start]) < 0x80 &&
      !mayBegin[static_cast<size_t>(text[start])])
    return false;
  start = MarksEnd(text, start);
  const size_t lead = LeadEnd(text, start);
  if (lead > start && text.find_first_not_of(L' ', start) == lead) return false;
  start = lead;
  if (start >= text.size()) return false;
  // Asked of every line recorded: most begin with a character no line start of the record's does.
  static const std::vector<size_t> lengths = [] {
    std::vector<size_t> found;
    for (size_t i = 0; i < kRecordLineStartCount; ++i) found.push_back(std::wcslen(kRecordLineStarts[i]));
    return found;
  }();
  for (size_t i = 0; i < kRecordLineStartCount; ++i) {
    const wchar_t* begin = kRecordLineStarts[i];
    if (text[start] == begin[0] && text.compare(start, lengths[i], begin) == 0) return true;
  }
  return false;
}

}  // namespace

namespace {

// The bytes of a character as UTF-8.
unsigned NarrowBytes(wchar_t c) {
  const auto code = static_cast<uint32_t>(c);
  return 1 + (code >= 0x80) + (code >= 0x800) + (code >= 0x10000);
}

// The bytes of `text` as UTF-8: sixteen characters a step, a loop of a fixed count that the
// compiler writes as vector adds.
unsigned long long NarrowSize(const std::wstring& text) {
  const wchar_t* const characters = text.data();
  unsigned long long size = 0;
  size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    uint32_t block = 0;
    for (size_t k = 0; k < 16; ++k) block += NarrowBytes(characters[i + k]);
    size += block;
  }
  for (; i < text.size(); ++i) size += NarrowBytes(characters[i]);
  return size;
}

// Marks the lines of an escaped text as MarkRecordLikeLines does, in place, and says how many
// bytes the marked text takes as UTF-8 (NarrowSize), told in the same pass that finds its lines.
// The lines to mark are found first, and the text is copied only when there are some, a run of
// lines at a time.
unsigned long long MarkEscapedLines(std::wstring& text, bool& atLineStart) {
  std::vector<size_t> marks;
  if (!text.empty() && atLineStart && ReadsAsRecordLine(text, 0)) marks.push_back(0);
  const wchar_t* const characters = text.data();
  const size_t size = text.size();
  // The line after a line feed, asked whether it reads as one of the record's own.
  const auto lineAfter = [&text, &marks, size](size_t feed) {
    if (feed + 1 < size && ReadsAsRecordLine(text, feed + 1)) marks.push_back(feed + 1);
  };
  unsigned long long bytes = 0;
  size_t i = 0;
#if defined(DIAGNOSE_MASK_BLOCKS)
  // Sixteen characters a step: a step of ASCII (saturated, any other character is a byte of 128
  // or more, or 0) takes a byte a character.
  using namespace masking::blocks;
  for (; i + 16 <= size; i += 16) {
    const __m128i block = Bytes(characters + i);
    if ((Bits(block) | Bits(Of(block, '\0'))) == 0) {
      bytes += 16;
    } else {
      for (size_t k = 0; k < 16; ++k) bytes += NarrowBytes(characters[i + k]);
    }
    for (unsigned feeds = Bits(Of(block, '\n')); feeds != 0; feeds &= feeds - 1)
      lineAfter(i + static_cast<size_t>(__builtin_ctz(feeds)));
  }
#endif
  for (; i < size; ++i) {
    bytes += NarrowBytes(characters[i]);
    if (characters[i] == L'\n') lineAfter(i);
  }
  if (!text.empty()) atLineStart = text.back() == L'\n';
  if (marks.empty()) return bytes;
  static const size_t markLength = std::wcslen(kRecordedLineMark);
  std::wstring marked;
  marked.reserve(size + marks.size() * markLength);
  size_t copied = 0;
  for (const size_t line : marks) {
    marked.append(text, copied, line - copied);
    marked += kRecordedLineMark;
    copied = line;
  }
  marked.append(text, copied, npos);
  text.swap(marked);
  static const unsigned long long markBytes = NarrowSize(kRecordedLineMark);
  return bytes + marks.size() * markBytes;
}

}  // namespace

std::wstring MarkRecordLikeLines(const std::wstring& given, bool& atLineStart) {
  std::wstring marked = EscapedRecordedText(given);
  MarkEscapedLines(marked, atLineStart);
  return marked;
}

namespace {

// Where `piece` first stands in [begin, end), or `end`; never looks past the line. Found by its
// first byte (memchr), then the rest compared: the searches are short, or for words whose first
// byte seldom stands, where a general search costs more to set up than it saves.
size_t FindIn(const std::string& bytes, size_t begin, size_t end, const char* piece) {
  const size_t length = std::strlen(piece);
  const char* const data = bytes.data();
  for (size_t at = begin; end - at >= length;) {
    const void* first = std::memchr(data + at, piece[0], end - at - length + 1);
    if (first == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(first) - data);
    if (std::memcmp(data + at + 1, piece + 1, length - 1) == 0) return at;
    ++at;
  }
  return end;
}

bool Holds(const std::string& bytes, size_t begin, size_t end, const char* piece) {
  return FindIn(bytes, begin, end, piece) != end;
}

// Where `piece` (which holds no line feed) next stands in the lines of bytes[0, limit), asked
// line after line: found once for all the lines before it, so that a word that seldom stands is
// looked for once a piece, not once a line.
class NextOf {
 public:
  NextOf(const std::string& bytes, size_t limit, const char* piece)
      : bytes_(bytes), limit_(limit), piece_(piece) {}
  // The first place at or after `at` where the piece stands, or the limit.
  size_t From(size_t at) {
    // No piece stands in [from_, found_): any place in between finds found_ again.
    if (at < from_ || at > found_) {
      from_ = at;
      found_ = FindIn(bytes_, at, limit_, piece_);
    }
    return found_;
  }
  // Where the piece first stands in the line [begin, end) (end a line feed, or the limit), or
  // `end`: one that begins in the line ends in it.
  size_t In(size_t begin, size_t end) {
    const size_t at = From(begin);
    return at < end ? at : end;
  }

 private:
  const std::string& bytes_;
  size_t limit_;
  const char* piece_;
  size_t from_ = 1;
  size_t found_ = 0;
};

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

bool EndsWith(const std::string& bytes, size_t begin, size_t end, const char* piece) {
  const size_t length = std::strlen(piece);
  return end - begin >= length && std::memcmp(bytes.data() + end - length, piece, length) == 0;
}

// The name of the element whose opening tag ends the line [begin, end) (blanks aside), whose
// text or children then follow on the next lines; empty when the line ends otherwise.
std::string OpeningTagAtEnd(const std::string& bytes, size_t begin, size_t end) {
  if (end == begin || bytes[end - 1] != '>') return std::string();
  size_t open = end - 1;
  while (open > begin && bytes[open] != '<') --open;
  if (bytes[open] != '<' || open + 1 >= end) return std::string();
  const char first = bytes[open + 1];
  if (first == '/' || first == '?' || first == '!' || bytes[end - 2] == '/') return std::string();
  size_t name = open + 1;
  while (name < end - 1 && !IsBlankByte(bytes[name]) && bytes[name] != '/') ++name;
  return bytes.substr(open + 1, name - open - 1);
}

// The key written before `at` (blanks aside): a quoted string or the word before it; empty when
// none stands there.
std::string KeyBefore(const std::string& bytes, size_t begin, size_t at) {
  while (at > begin && IsBlankByte(bytes[at - 1])) --at;
  if (at == begin) return std::string();
  size_t start = at;
  if (bytes[at - 1] == '"' || bytes[at - 1] == '\'') {
    const char quote = bytes[at - 1];
    start = at - 1;
    while (start > begin && bytes[start - 1] != quote) --start;
    return start > begin ? bytes.substr(start, at - 1 - start) : std::string();
  }
  while (start > begin && !IsBlankByte(bytes[start - 1]) &&
         std::strchr("{[(,;\"'", bytes[start - 1]) == nullptr)
    --start;
  if (start < at && bytes[start] == '-' && start + 1 == at) return std::string();  // a list's "-"
  return bytes.substr(start, at - start);
}

// Where the assignment before the value that ends the line [begin, value) begins: ":", "=" or
// "=>" (blanks aside), or npos.
size_t AssignmentBefore(const std::string& bytes, size_t begin, size_t value) {
  while (value > begin && IsBlankByte(bytes[value - 1])) --value;
  if (value == begin) return std::string::npos;
  const char c = bytes[value - 1];
  if (c == ':' || c == '=') return value - 1;
  if (c == '>' && value - begin >= 2 && bytes[value - 2] == '=') return value - 2;
  return std::string::npos;
}

// The brackets that `[begin, end)` opens ("{" and "[") less those it closes, strings aside.
long BracketBalance(const std::string& bytes, size_t begin, size_t end) {
  long balance = 0;
  bool quoted = false;
  for (size_t i = begin; i < end; ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{' || c == '[') {
      ++balance;
    } else if (c == '}' || c == ']') {
      --balance;
    }
  }
  return balance;
}

// How many times the element `name` opens in [begin, end), less how many times it closes.
long TagBalance(const std::string& bytes, size_t begin, size_t end, const std::string& name) {
  long balance = 0;
  for (size_t at = FindIn(bytes, begin, end, "<"); at < end; at = FindIn(bytes, at + 1, end, "<")) {
    const bool closing = at + 1 < end && bytes[at + 1] == '/';
    const size_t nameAt = at + (closing ? 2 : 1);
    if (bytes.compare(nameAt, name.size(), name) != 0) continue;
    const size_t after = nameAt + name.size();
    if (after < end && bytes[after] != '>' && !IsBlankByte(bytes[after])) continue;
    const bool empty = !closing && bytes[FindIn(bytes, after, end, ">") - 1] == '/';
    if (!empty) balance += closing ? -1 : 1;
  }
  return balance;
}

// Whether the mask takes `key` for a secret's key: its value is masked in "key=value". Asked of
// the mask itself, so that a cut keeps together what the mask reads together.
class SecretKeys {
 public:
  bool Names(const std::string& key) {
    if (key.empty() || key.size() > 256) return false;
    return Masks('=' + key, [&key] { return DecodedBytes(key) + L"=plainvalue"; });
  }
  // Whether the element `name`, opened by `tag`, holds a secret, as its text would.
  bool NamesElement(const std::string& tag, const std::string& name) {
    if (tag.size() > 256) return false;
    return Masks('<' + std::to_string(tag.size()) + ':' + tag + name,
                 [&tag, &name] { return DecodedBytes(tag) + L"plainvalue</" + DecodedBytes(name) + L">"; });
  }

 private:
  // Whether the mask changes the probe `made` makes, known from piece to piece by `asked`: a
  // file names the same few keys and elements throughout. Full, the table starts again, so that
  // a file's later ones are known too.
  template <typename Probe>
  static bool Masks(const std::string& asked, const Probe& made) {
    static thread_local std::unordered_map<std::string, bool> known;
    const auto found = known.find(asked);
    if (found != known.end()) return found->second;
    const std::wstring probe = made();
    const bool secret = MaskText(probe) != probe;
    if (known.size() == 4096) known.clear();
    known.emplace(asked, secret);
    return secret;
  }
};

// What of a secret's value is open at a line's end, as the piece's lines are read from its start.
struct OpenShapes {
  // Shapes that may run long: an armoured block (a key, a certificate, a PGP block, a
  // signature), a CDATA section, an element whose text follows its tag's line.
  bool pem = false;
  bool cdata = false;
  bool element = false;
  // A secret key's value that begins on a later line: a key line waiting for its value, an
  // object or array open to `depth`, an element `tag` open to `tagDepth`, the lines indented
  // beyond `indent` (YAML) after it.
  bool pendingKey = false;
  size_t pendingIndent = 0;
  long depth = 0;
  std::string tag;
  long tagDepth = 0;
  bool block = false;
  size_t blockIndent = 0;

  bool LongOpen() const { return pem || cdata || element; }
};

// The indentation of the line at `at` and whether it is blank; a line that runs past the bytes
// counts as indented without end.
size_t Indentation(const std::string& bytes, size_t at, bool& blank) {
  size_t i = at;
  while (i < bytes.size() && IsBlankByte(bytes[i])) ++i;
  blank = i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\r';
  return i == bytes.size() ? std::string::npos : i - at;
}

// What the lines of a piece are searched for, each found once for the lines before it.
struct LineFinds {
  LineFinds(const std::string& bytes, size_t limit)
      : dashes(bytes, limit, "-----"),
        cdataOpen(bytes, limit, "<![CDATA["),
        cdataClose(bytes, limit, "]]>"),
        closingTag(bytes, limit, "</") {}
  NextOf dashes, cdataOpen, cdataClose, closingTag;
};

// Reads the line [begin, end) into `open`.
void ReadLine(const std::string& bytes, size_t begin, size_t end, OpenShapes& open,
              SecretKeys& secrets, LineFinds& finds) {
  const char next = end + 1 < bytes.size() ? bytes[end + 1] : '\0';
  size_t first = begin;
  while (first < end && IsBlankByte(bytes[first])) ++first;
  size_t last = end;
  while (last > first && (IsBlankByte(bytes[last - 1]) || bytes[last - 1] == '\r')) --last;
  const size_t indent = first - begin;

  // Every armoured block, public ones too: the mask keeps a certificate's or a public key's
  // body only when its BEGIN and END lines are read together.
  // Both lines hold the dashes: a line without them is looked through once.
  const size_t dashes = finds.dashes.In(begin, end);
  if (dashes != end) {
    if (Holds(bytes, dashes, end, "-----BEGIN ")) open.pem = true;
    if (Holds(bytes, dashes, end, "-----END ")) open.pem = false;
  }
  for (size_t at = begin; at < end;) {
    const size_t mark = (open.cdata ? finds.cdataClose : finds.cdataOpen).In(at, end);
    if (mark == end) break;
    at = mark + (open.cdata ? 3 : 9);
    open.cdata = !open.cdata;
  }
  if (open.element && finds.closingTag.In(begin, end) != end) open.element = false;
  const std::string tag = OpeningTagAtEnd(bytes, first, last);
  if (!tag.empty() && next != '<') open.element = true;
  if (first == last) return;  // a blank line closes nothing

  if (open.block && (indent > open.blockIndent ||
                     (indent == open.blockIndent && bytes.compare(first, 2, "- ") == 0)))
    return;
  open.block = false;
  if (open.depth > 0) {
    open.depth += BracketBalance(bytes, first, last);
    if (open.depth < 0) open.depth = 0;
    return;
  }
  if (open.tagDepth > 0) {
    open.tagDepth += TagBalance(bytes, first, last, open.tag);
    if (open.tagDepth < 0) open.tagDepth = 0;
    return;
  }
  if (open.pendingKey) {
    // The line that holds the key's value, or opens it.
    open.pendingKey = false;
    const std::string valueTag = OpeningTagAtEnd(bytes, first, last);
    if (bytes[first] == '{' || bytes[first] == '[') {
      open.depth = std::max(0L, BracketBalance(bytes, first, last));
    } else if (indent > open.pendingIndent || bytes.compare(first, 2, "- ") == 0) {
      open.block = true;
      open.blockIndent = open.pendingIndent;
    } else if (!valueTag.empty() && bytes[first] == '<') {
      open.tag = valueTag;
      open.tagDepth = std::max(0L, TagBalance(bytes, first, last, valueTag));
    }
    return;
  }
  // A line that opens a secret's value, whose value follows on the next lines.
  const char end0 = bytes[last - 1];
  if (end0 == '{' || end0 == '[') {
    const size_t assignment = AssignmentBefore(bytes, first, last - 1);
    if (assignment != std::string::npos && secrets.Names(KeyBefore(bytes, first, assignment)))
      open.depth = 1;
  } else if (EndsWith(bytes, first, last, "</key>")) {
    const size_t key = FindIn(bytes, first, last, "<key>");
    if (key != last && secrets.Names(bytes.substr(key + 5, last - 6 - key - 5))) {
      open.pendingKey = true;
      open.pendingIndent = indent;
    }
  } else if (!tag.empty()) {
    const size_t open0 = bytes.rfind('<', last - 1);
    if (secrets.NamesElement(bytes.substr(open0, last - open0), tag)) {
      open.tag = tag;
      open.tagDepth = 1;
    }
  } else {
    // "key:", "key =", "key: |" (a YAML block scalar, its indicators aside).
    size_t value = last;
    while (value > first && std::strchr("|>-+0123456789", bytes[value - 1]) != nullptr) --value;
    if (value < last && (value == first || !IsBlankByte(bytes[value - 1]))) value = last;
    const size_t assignment = AssignmentBefore(bytes, first, value);
    if (assignment != std::string::npos && secrets.Names(KeyBefore(bytes, first, assignment))) {
      open.pendingKey = true;
      open.pendingIndent = indent;
    }
  }
}

// The bytes around a cut that the mask is asked about.
const size_t kAroundCut = 2048;

// Whether cutting at `cut` leaves the mask's reading of the text around it as it was: the text
// around the cut masked whole is its two sides masked apart.
bool CutKeepsMask(const std::string& bytes, size_t cut) {
  const size_t begin = cut > kAroundCut ? cut - kAroundCut : 0;
  const size_t end = std::min(bytes.size(), cut + kAroundCut);
  const std::wstring before = DecodedBytes(bytes.substr(begin, cut - begin));
  const std::wstring after = DecodedBytes(bytes.substr(cut, end - cut));
  return MaskText(before + after) == MaskText(before) + MaskText(after);
}

// The last few cuts of one kind, latest last.
class Candidates {
 public:
  void Add(size_t cut) {
    cuts_[count_ % kKept] = cut;
    ++count_;
  }
  size_t Latest() const { return count_ == 0 ? 0 : cuts_[(count_ - 1) % kKept]; }
  // The latest that keeps the mask's reading (CutKeepsMask) and lies beyond `floor`, or 0.
  size_t LatestKeepingMask(const std::string& bytes, size_t floor) const {
    for (size_t i = 0; i < std::min(count_, kKept); ++i) {
      const size_t cut = cuts_[(count_ - 1 - i) % kKept];
      if (cut <= floor) break;
      if (CutKeepsMask(bytes, cut)) return cut;
    }
    return 0;
  }

 private:
  static constexpr size_t kKept = 8;
  size_t cuts_[kKept] = {};
  size_t count_ = 0;
};

// A cut inside a line longer than the piece, in its second half: the latest after a run of
// blanks, else after a separator, that keeps the mask's reading (a few of each tried), else the
// latest of either, else between two characters.
size_t LongLineCut(const std::string& bytes, size_t bound) {
  const size_t kTried = 16;
  std::vector<size_t> blanks, separators;
  for (size_t i = bound; i > bound / 2 && (blanks.size() < kTried || separators.size() < kTried);
       --i) {
    const char before = bytes[i - 1];
    if (IsBlankByte(before)) {
      if (!IsBlankByte(bytes[i]) && blanks.size() < kTried) blanks.push_back(i);
    } else if (std::strchr(",;&)}]>", before) != nullptr && separators.size() < kTried) {
      separators.push_back(i);
    }
  }
  for (const std::vector<size_t>* cuts : {&blanks, &separators}) {
    for (const size_t cut : *cuts) {
      if (CutKeepsMask(bytes, cut)) return cut;
    }
  }
  if (!blanks.empty()) return blanks.front();
  if (!separators.empty()) return separators.front();
  // Never inside a UTF-8 character (back over at most three continuation bytes), nor between a
  // carriage return and its line feed.
  size_t cut = bound;
  while (cut > bound - 3 && cut > 1 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
    --cut;
  if ((static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) cut = bound;
  if (bytes[cut] == '\n' && bytes[cut - 1] == '\r') --cut;
  return cut;
}

}  // namespace

size_t PieceCut(const std::string& bytes, size_t bound) {
  OpenShapes open;
  SecretKeys secrets;
  // Line ends by what they part: nothing (and no indented line follows), nothing, no key from
  // its value (a long shape may be open), anything.
  Candidates clear, good, keyed;
  size_t lastLineEnd = 0;
  size_t lineBegin = 0;
  // The latest line end before the armoured block open at the line read last that parts no key
  // from its value, or 0 when the block began with the piece.
  size_t blockCut = 0;
  LineFinds finds(bytes, bound);
  const auto lineEnd = [&bytes, bound](size_t from) {
    const void* end = std::memchr(bytes.data() + from, '\n', bound - from);
    return end == nullptr ? bound : static_cast<size_t>(static_cast<const char*>(end) - bytes.data());
  };
  for (size_t i = lineEnd(0); i < bound; i = lineEnd(i + 1)) {
    const bool inBlock = open.pem;
    ReadLine(bytes, lineBegin, i, open, secrets, finds);
    if (open.pem && !inBlock) blockCut = keyed.Latest();
    lineBegin = i + 1;
    lastLineEnd = i + 1;
    // A block of indented lines goes on at this line end when the next line is indented
    // beyond its key, or is blank.
    bool keyOpen = open.pendingKey || open.depth > 0 || open.tagDepth > 0;
    if (open.block) {
      bool blank = false;
      const size_t next = Indentation(bytes, i + 1, blank);
      keyOpen = keyOpen || blank || next == std::string::npos || next > open.blockIndent ||
                (next == open.blockIndent && bytes.compare(i + 1 + next, 2, "- ") == 0);
    }
    if (keyOpen) continue;
    keyed.Add(i + 1);
    if (open.LongOpen()) continue;
    good.Add(i + 1);
    if (!IsBlankByte(bytes[i + 1])) clear.Add(i + 1);
  }
  // A block the bound would part is read whole by the next piece: the cut goes before it, also
  // in the piece's first eighth, since the next piece then begins with it. A block that begins
  // the piece is longer than a piece, its cap, and is cut as any long shape is; so each piece is
  // read at most twice.
  if (open.pem && blockCut != 0) {
    for (const Candidates* kind : {&clear, &good}) {
      const size_t cut = kind->LatestKeepingMask(bytes, 0);
      if (cut != 0) return cut;
    }
    return blockCut;
  }
  // A cut in the piece's first eighth would only put off cutting inside a shape longer than a
  // piece, at the cost of reading the piece again.
  for (const Candidates* kind : {&clear, &good, &keyed}) {
    const size_t cut = kind->LatestKeepingMask(bytes, bound / 8);
    if (cut != 0) return cut;
  }
  for (const Candidates* kind : {&clear, &good, &keyed}) {
    if (kind->Latest() > bound / 8) return kind->Latest();
  }
  if (lastLineEnd > 0) return lastLineEnd;
  return LongLineCut(bytes, bound);
}

RecordedPieces::RecordedPieces(Writer write, size_t pieceBytes)
    : write_(std::move(write)),
      pieceBytes_(pieceBytes < 16 ? 16 : pieceBytes),
      lookahead_(std::min(pieceBytes_, kAroundCut)) {}

namespace {

// The length of the longest start of `text` (a recorded text, escaped and marked) that parts no
// character as the record writes it (\\, \xHH, \uHHHH, \0{N}, a character) and is at most
// `bytes` long in UTF-8.
size_t WholeWrittenPrefix(const std::wstring& text, unsigned long long bytes) {
  // How long the character written at `at` is.
  const auto written = [&text](size_t at) {
    size_t length = 1;
    unsigned code = 0;
    bool unfinished = false;
    if (text[at] == L'\\' && at + 1 < text.size()) {
      if (text[at + 1] == L'\\') {
        length = 2;
      } else if (!WrittenAt(text, at, code, length, unfinished) && !NulRunAt(text, at, length, unfinished)) {
        length = 1;
      }
    }
    return length;
  };
  size_t at = 0;
  unsigned long long used = 0;
  while (at < text.size()) {
    // A line's marks go with what they mark, to the end of the line start it reads as: parted
    // from it, a mark would read as the line's text.
    size_t length = 0;
    const size_t marks = at == 0 || text[at - 1] == L'\n' ? MarksEnd(text, at) : at;
    if (marks > at) {
      const size_t lead = LeadEnd(text, marks);
      for (size_t i = 0; i < kRecordLineStartCount && length == 0; ++i) {
        const size_t start = std::wcslen(kRecordLineStarts[i]);
        if (text.compare(lead, start, kRecordLineStarts[i]) == 0) length = lead + start - at;
      }
      if (length == 0) length = marks - at;
    }
    if (at + length < text.size() && (length == 0 || marks == at + length)) length += written(at + length);
    unsigned long long size = 0;
    for (size_t i = at; i < at + length; ++i) size += NarrowBytes(text[i]);
    if (used + size > bytes) break;
    used += size;
    at += length;
  }
  return at;
}

// The longest of the record's line starts.
size_t LongestRecordLineStart() {
  size_t longest = 0;
  for (size_t i = 0; i < kRecordLineStartCount; ++i)
    longest = std::max(longest, std::wcslen(kRecordLineStarts[i]));
  return longest;
}

// How long a line's leading run of blanks and invisible characters may be and still be held back
// whole with the start of what follows it (characters); past it the run is written, and the mark,
// if its line needs one, stands where the rest of it begins.
const size_t kHeldLead = size_t{1} << 22;

}  // namespace

bool RecordedPieces::Emit(size_t size) {
  if (failed_) return false;
  const bool last = size == pending_.size() && finishing_;
  // A run of NULs is written once, as its count, however many pieces it spans (a sparse file
  // is one run): the NULs that begin the piece go on the run before it, and those that end it
  // are counted, not written, until something follows them. The mask reads a text as if its
  // NULs were not there, so a piece read without them is masked as it would be with them.
  size_t begin = 0;
  while (begin < size && pending_[begin] == '\0') ++begin;
  size_t end = size;
  while (!last && end > begin && pending_[end - 1] == '\0') --end;
  nuls_ += begin;
  std::wstring text = std::move(held_);
  if (begin < size || last) {
    text += NulRunText(nuls_);
    nuls_ = size - end;
    std::wstring recorded = RecordedBytes(pending_.data() + begin, end - begin);
    if (text.empty()) {
      text = std::move(recorded);
    } else {
      text += recorded;
    }
  }
  held_.clear();
  pending_.erase(0, size);
  // A line that begins near the piece's end may read as one of the record's own only with what the
  // next piece brings: it is held back, masked, until its start can be told.
  size_t tail = text.rfind(L'\n');
  tail = tail == npos ? 0 : tail + 1;
  const bool fromLineStart = tail > 0 || lineStart_;
  if (!last && fromLineStart) {
    const size_t lead = LeadEnd(text, MarksEnd(text, tail));
    static const size_t longest = LongestRecordLineStart();
    if (text.size() - lead < longest) {
      // Held from the line's start, or, past a run too long to hold, from where the run ends.
      const size_t keep = lead - tail <= kHeldLead ? tail : lead;
      held_ = text.substr(keep);
      text.erase(keep);
    }
  }
  if (text.empty()) return true;
  // A leading run too long to hold, that reaches the text's end: what follows it in the next
  // piece is judged where it begins (told before the marks go in).
  const bool endsInLead = text.back() != L'\n' && fromLineStart &&
                          LeadEnd(text, MarksEnd(text, tail)) == text.size();
  const bool lineStart = lineStart_;
  // The text is escaped already (RecordedBytes, NulRunText, the held start of a line).
  const unsigned long long narrow = MarkEscapedLines(text, lineStart_);
  const std::wstring& marked = text;
  const unsigned long long after = written_ + narrow;
  if (after > paid_ && after - paid_ > slack_) {
    // What fits goes, to its last whole character as written: an escape parted would read back
    // as other bytes.
    const unsigned long long room = paid_ + slack_ > written_ ? paid_ + slack_ - written_ : 0;
    const std::wstring fits = marked.substr(0, WholeWrittenPrefix(marked, room));
    passedSlack_ = failed_ = true;
    if (!fits.empty()) {
      written_ += NarrowSize(fits);
      write_(fits);
      endsLine_ = fits.back() == L'\n';
    } else {
      lineStart_ = lineStart;
    }
    return false;
  }
  written_ = after;
  if (!write_(marked)) failed_ = true;
  endsLine_ = lineStart_;
  if (!lineStart_ && endsInLead) lineStart_ = true;
  return !failed_;
}

bool RecordedPieces::AddHole(unsigned long long count) {
  while (count > 0 && !failed_) {
    // A hole after NULs alone goes on their run, never held as a piece.
    if (pending_.find_first_not_of('\0') == std::string::npos) {
      nuls_ += pending_.size() + count;
      pending_.clear();
      return true;
    }
    const size_t room = pieceBytes_ + lookahead_ - pending_.size();
    const size_t take = count < room ? static_cast<size_t>(count) : room;
    pending_.append(take, '\0');
    count -= take;
    if (pending_.size() == pieceBytes_ + lookahead_) Emit(PieceCut(pending_, pieceBytes_));
  }
  return !failed_;
}

bool RecordedPieces::Add(const char* bytes, size_t size) {
  paid_ += size;
  // The piece's room is taken with the first bytes: an empty file costs none of it.
  if (size > 0 && pending_.capacity() < pieceBytes_ + lookahead_)
    pending_.reserve(pieceBytes_ + lookahead_);
  while (size > 0 && !failed_) {
    // NULs that follow nothing but NULs are counted as they come, never held as a piece: a
    // sparse file costs its reading and no more.
    if (bytes[0] == '\0' && pending_.find_first_not_of('\0') == std::string::npos) {
      const char* end = bytes;
      while (end < bytes + size && *end == '\0') ++end;
      nuls_ += pending_.size() + static_cast<size_t>(end - bytes);
      pending_.clear();
      size -= static_cast<size_t>(end - bytes);
      bytes = end;
      continue;
    }
    // The bytes after the piece that the mask reads with those before a cut.
    const size_t room = pieceBytes_ + lookahead_ - pending_.size();
    const size_t take = size < room ? size : room;
    pending_.append(bytes, take);
    bytes += take;
    size -= take;
    if (pending_.size() == pieceBytes_ + lookahead_) Emit(PieceCut(pending_, pieceBytes_));
  }
  return !failed_;
}

bool RecordedPieces::Finish() {
  finishing_ = true;
  while (!failed_ && !pending_.empty()) {
    Emit(pending_.size() > pieceBytes_ ? PieceCut(pending_, pieceBytes_) : pending_.size());
  }
  // What was held back for a piece that never came.
  if (!failed_ && (!held_.empty() || nuls_ != 0)) Emit(0);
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

unsigned long long SkipHole(int descriptor) {
  const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
  if (at < 0) return 0;
  off_t data = ::lseek(descriptor, at, SEEK_DATA);
  if (data < 0) {
    if (errno != ENXIO) return 0;
    // No data after `at`: a hole to the end, or the end itself. A file whose size says less
    // than it gives (a pseudo-file's 0) is read on from where it was.
    data = ::lseek(descriptor, 0, SEEK_END);
    if (data <= at) {
      ::lseek(descriptor, at, SEEK_SET);
      return 0;
    }
  }
  return data > at ? static_cast<unsigned long long>(data - at) : 0;
}

RecordedRead RecordDescriptor(int descriptor, unsigned long long cap, RecordedPieces& pieces) {
  RecordSource source;
  source.read = [descriptor](char* into, size_t size) { return ::read(descriptor, into, size); };
  struct stat info;
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
    source.skipHole = [descriptor] { return SkipHole(descriptor); };
  return RecordFrom(source, cap, pieces);
}

RecordedRead RecordFrom(const RecordSource& source, unsigned long long cap, RecordedPieces& pieces) {
  RecordedRead result;
  // Not cleared first: only what a read put in it is used.
  const size_t kReadBytes = 65536;
  const std::unique_ptr<char[]> buffer(new char[kReadBytes]);
  unsigned long long total = 0;
  bool first = true;
  bool utf16 = false;
  Utf16Decoder decoder(false);
  std::string start;  // the first bytes, until the mark can be told
  const bool holes = static_cast<bool>(source.skipHole);
  for (;;) {
    // A hole is NULs that were never written: counted, not read, once the mark is told (a file
    // that begins with one has none). A UTF-16 text reads its NULs as units.
    if (holes && !utf16 && start.empty()) {
      unsigned long long hole = source.skipHole();
      if (hole > cap - total) {
        hole = cap - total;
        result.cut = true;
      }
      if (hole > 0) {
        first = false;
        total += hole;
        result.holeBytes += hole;
        if (!pieces.AddHole(hole)) result.written = false;
        if (!result.written || result.cut) break;
      }
    }
    const ssize_t got = source.read(buffer.get(), kReadBytes);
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
    const char* bytes = buffer.get();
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
