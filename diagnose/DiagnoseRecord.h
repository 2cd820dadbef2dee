// peluxdiagnose's record of outside bytes, taken in pieces: a file or the harness's output is
// read, masked and written a piece at a time, so that the program's memory never grows with what
// it records; and whatever it records is written so that it never reads as the record's own lines.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "StringUtils.h"

// What the record writes at the start of a line of its own (after any tabs). A line of recorded
// text that begins so, after any run of blanks, default-ignorable characters (and the Braille
// blank), control characters and escape sequences (as they stand or written \xHH, \0{N} and
// \uHHHH), is written with kRecordedLineMark in front; after a run of plain spaces alone it is
// not, as the record indents none of its own lines so. So is one that reads so after marks of
// its own ("> File x" is written "> > File x"): taking one mark off each line that reads so
// after its marks gives back the line recorded.
extern const wchar_t* const kRecordLineStarts[];
extern const size_t kRecordLineStartCount;
extern const wchar_t kRecordedLineMark[];

// The text escaped (EscapedRecordedText: every control character but the tab and the line end
// as \xHH, line and direction controls as \uHHHH) with kRecordedLineMark in front of each line (a line begins after "\n") that reads as
// one of the record's own. `atLineStart`: whether the text begins a line; on return, whether its
// end does, for the text that follows it.
std::wstring MarkRecordLikeLines(const std::wstring& text, bool& atLineStart);

// A file or folder name as the record writes it: escaped as every outside name on a console or
// in a log is (CStringUtils::Escaped), so that a name holding a line feed stays on its line.
inline std::wstring RecordedName(const std::wstring& name) { return CStringUtils::Escaped(name); }

// Outside bytes given in any amounts, written through `write` a piece at a time: each piece
// recorded as RecordedBytes does (decoded character by character, masked, escaped) and its
// record-like lines marked. A piece holds at most `pieceBytes` bytes and is cut where PieceCut
// says, with up to 2 KiB after it read for the mask to judge the cut. The start of a line that a
// piece ends in is written with the next piece, once it can be told whether it reads as one of
// the record's own; a leading run of blanks and invisible characters is held up to 4 Mi
// characters, and past that the mark stands where the rest of the run begins. A run of NULs is
// written once, as its count (NulRunText), however many pieces it spans.
class RecordedPieces {
 public:
  static const size_t kPieceBytes = 1u << 20;
  // Writes a recorded text; false when it could not be written whole.
  using Writer = std::function<bool(const std::wstring&)>;

  explicit RecordedPieces(Writer write, size_t pieceBytes = kPieceBytes);
  // False once a write has failed (nothing more is written).
  bool Add(const char* bytes, size_t size);
  // `count` NULs that were never read (a file's hole): recorded as NULs read are, but not paid
  // for (below).
  bool AddHole(unsigned long long count);
  // The record may pass the bytes given to Add (those the disk holds) by at most `slack` bytes
  // (marks, escapes): of a piece that would pass it only what fits is written, to its last whole
  // character as written (an escape, or a mark with the line start it marks, is never parted),
  // and the recording ends as after a failed write, PassedSlack() saying why. Without a call,
  // unbounded.
  void LimitGrowth(unsigned long long slack) { slack_ = slack; }
  bool PassedSlack() const { return passedSlack_; }
  // How far the record passed the bytes given so far (0 when it did not): the slack used.
  unsigned long long Grown() const { return written_ > paid_ ? written_ - paid_ : 0; }
  // Writes what is left. False when a write failed.
  bool Finish();
  // Whether what was written so far ends a line (or nothing was written).
  bool EndsLine() const { return endsLine_; }

 private:
  bool Emit(size_t size);

  Writer write_;
  size_t pieceBytes_;
  // The bytes after a piece read before it is cut, for the mask to read with those before.
  size_t lookahead_;
  std::string pending_;
  // The masked start of a line the last piece ended in, too short yet to tell whether it reads
  // as one of the record's own.
  std::wstring held_;
  // The NULs of a run not yet written: it went on to the end of the last piece.
  unsigned long long nuls_ = 0;
  // Whether the next text begins a line, or goes on with a line's leading run only.
  bool lineStart_ = true;
  bool endsLine_ = true;
  bool finishing_ = false;
  bool failed_ = false;
  // The bytes given to Add, the narrow bytes written, and how far these may pass those.
  unsigned long long paid_ = 0;
  unsigned long long written_ = 0;
  unsigned long long slack_ = ~0ull;
  bool passedSlack_ = false;
};

// Where the piece cut of `bytes` falls (0 < cut <= bound < bytes.size()): the latest line end in
// the piece's last seven eighths that parts no shape the mask reads over lines (a private key's
// PEM block, an open CDATA section, an element whose text follows on the next line, a secret
// key's value that begins on a later line: its object or array to the closing bracket, its
// element to the closing tag, the lines indented beyond it) and leaves the mask's reading of the
// text around it as it was; else the latest that parts no key from its value, else the last line
// end; a line longer than the piece is cut in its second half after blanks or a separator where
// the mask reads the text around the cut as it reads it whole, else between two UTF-8
// characters, never between a carriage return and its line feed.
size_t PieceCut(const std::string& bytes, size_t bound);

// How reading a descriptor into pieces ended.
struct RecordedRead {
  int readError = 0;     // errno of a failed read
  bool written = true;   // false when a piece could not be written
  bool cut = false;      // the descriptor held more than the cap
  unsigned long long holeBytes = 0;  // NULs of a file's holes, counted and never read
};

// Reads the open descriptor to its end, at most `cap` bytes, into `pieces` (Finish included). A
// text that begins with a UTF-16 byte-order mark (FF FE or FE FF) is decoded from UTF-16 as it
// comes (a pair of surrogates cut apart by a read is joined; a lone one is U+FFFD) and recorded
// as its UTF-8; the mark is not recorded. A regular file's holes (SEEK_DATA, SEEK_HOLE) are
// skipped, not read: they are runs of NULs, counted (AddHole), and a sparse file costs the
// reading of what its disk holds.
RecordedRead RecordDescriptor(int descriptor, unsigned long long cap, RecordedPieces& pieces);

// What RecordFrom reads, as RecordDescriptor reads a descriptor: `read` gives the next bytes as
// read(2) does (0 at the end, -1 and errno), `skipHole` (when set) the hole that begins there as
// SkipHole does, for a file read elsewhere (by a child process that looks at another owner's
// file, CUntrustedTime).
struct RecordSource {
  std::function<ssize_t(char* into, size_t size)> read;
  std::function<unsigned long long()> skipHole;
};
RecordedRead RecordFrom(const RecordSource& source, unsigned long long cap, RecordedPieces& pieces);

// The hole of a regular file that begins at the descriptor's offset: its length (to the next
// data, or to the end of the file), the offset moved past it; 0 where data begins, or where the
// file system tells no holes.
unsigned long long SkipHole(int descriptor);
