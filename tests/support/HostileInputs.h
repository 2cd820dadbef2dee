// Crafted inputs that once exhausted the stack, the memory or the time of the readers, or stopped
// the process, made here from their description so that tests (and fuzzing seeds) share them.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Stack size of the smallest worker thread a host may call the library from. Builds with
// AddressSanitizer (unoptimised, every frame padded) take several times the stack per call, so
// there the same checks get eight times the room; the bound itself holds for the optimised build.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallThreadStack = 8 * 512 * 1024;
#else
constexpr size_t kSmallThreadStack = 512 * 1024;
#endif

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it. A reader that
// overflows such a stack ends the test program.
void RunOnThreadWithStack(size_t stackBytes, const std::function<void()>& work);

// A character that ends a line for a reader splitting lines the Unicode way (U+2028, U+2029,
// U+0085) or reorders what a viewer shows of one (the direction controls): its UTF-8 bytes, and
// the escape a console or log writes for it.
struct ShownCharacter {
  const char* bytes;
  const char* shown;
};
extern const ShownCharacter kLineAndDirectionControls[15];

// An XML property list of `depth` arrays nested inside one another (the innermost empty).
std::string NestedArraysXmlPlist(size_t depth);

// The same tree as a binary property list: object i is an array holding object i + 1.
std::string NestedArraysBinaryPlist(size_t depth);

// A binary property list of `levels` arrays where array i holds array i + 1 twice, the last one
// holding the integer 7 (or, with `leafDataBytes`, a data block of that many bytes, or the object
// `leafObject` as it is encoded): each level doubles the tree a reader that copies shared objects
// makes. 24 levels take 164 bytes and stand for 2^25 - 1 values.
std::string ReusedObjectsBinaryPlist(int levels, size_t leafDataBytes = 0,
                                     const std::string& leafObject = std::string());

// An XML property list that is one string holding a zero byte (18 bytes).
std::string ZeroByteStringXmlPlist();

// A binary property list of a dictionary whose key and string value hold a zero byte:
// {"a\0b": "x\0y"}.
std::string ZeroByteBinaryPlist();
// {"ab": "x\0y"}: a zero byte in a value only.
std::string ZeroByteValueBinaryPlist();

// An XML document of `depth` elements nested inside one another.
std::string NestedElementsXml(size_t depth);

// A 26-byte LZARI stream whose header states 0x7FFFFFF0 bytes, followed by 18 bytes of code.
std::string OverstatedLzariStream();

// An XPath expression of `levels` parentheses around `inner`.
std::string NestedParenthesesXPath(int levels, const std::string& inner);

// The XPath path `path` with a predicate of `terms` tests @x='1' or @x='2' or ...
std::string ManyOrTermsXPath(const std::string& path, int terms);

// SQL that makes `view` a view with the columns `columns` (names separated by commas) without
// end: a recursive query counting up for ever, giving a row at each step, or (`rows` false) never
// a row at all. A product store whose user made its threat table so never finished a query.
std::string EndlessViewSql(const std::string& view, const std::string& columns, bool rows = true);

// Rewrites the header of the SQLite database file at `path` to state 262,144 pages of 4 KiB
// (1 GiB) whatever the file holds; false when it is no database of 4 KiB pages.
bool OverstateSqlitePageCount(const std::string& path);

// Swaps the entry at `path` with the FIFO `path`.fifo (made here) over and over, each swap
// atomic, until the object goes: the path is always there, now a regular file, now a FIFO, as
// a user who owns its folder can make it between a check and an open.
class FifoSwapper {
 public:
  explicit FifoSwapper(const std::string& path);
  ~FifoSwapper();
  FifoSwapper(const FifoSwapper&) = delete;
  FifoSwapper& operator=(const FifoSwapper&) = delete;

 private:
  std::string m_path;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace testsupport
