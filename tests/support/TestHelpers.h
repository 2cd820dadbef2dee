// Small helpers shared by the test programs: a temporary folder, the time-zone pin, the code of
// the error trail, folder listings in the system's order, list values and the tables of a page.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Property.h"

namespace testsupport {

// A fresh folder under /tmp (mode 0700, as mkdtemp makes it), removed with everything in it
// when the object goes. Throws std::runtime_error when no folder can be made.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "velmora-test-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Sets TZ for the whole process and makes the C library read it again.
void PinTimeZone(const char* zone);

// The code of the calling thread's error trail (0 when there is none).
int TrailCode();

// The names in `folder` in the order the system lists them, without "." and ".."; empty when
// the folder cannot be read.
std::vector<std::string> ListingOrder(const std::string& folder);

// Makes the entry `first` of `folder` come before the entry `second` in the folder's listing
// when it does not yet, by moving one of them out of the folder and back (file systems list a
// folder's newest entry first or last). True when `first` comes first then.
bool ListBefore(const std::string& folder, const std::string& first, const std::string& second);

// Gives `root` and everything below it (links themselves, never followed) to `uid` and its group
// of the same number.
void ChownTree(const std::string& root, unsigned uid);

// The text of the calling thread's error trail (empty when there is none), narrowed.
std::string TrailText();

// True when anything stands at the path, a link (even a dangling one) included.
bool PathExists(const std::string& path);

// The descriptors of this process open on the file at `path` (its device and inode, whatever
// name opened it); -1 when nothing stands there.
int DescriptorsOpenOn(const std::string& path);

// The rows of a two-column table of a Markdown page: each row's first cell and its second,
// trimmed, with the code marks (`) taken out.
using TableRows = std::vector<std::pair<std::string, std::string>>;
// The tables of the section headed by the line `heading` ("## ...") of the Markdown file at
// `path`, in order, each without its header row and separator.
std::vector<TableRows> MarkdownTables(const std::string& path, const std::string& heading);

// Spoils the deflate stream of the entry `name` of the zip archive at `path`, in place: its
// first byte made a final block of the reserved type, every header left as it was. Throws
// std::runtime_error when the archive holds no such entry.
void SpoilDeflateStream(const std::string& path, const std::string& name);

// A list value holding the elements in order (an empty list when there are none).
typeProperty List(std::initializer_list<typeProperty> elements);

// What the descriptors of a program started by the library lead to (readlink of each of
// /proc/<pid>/fd/*), one entry per descriptor; empty when the program could not be run.
std::vector<std::string> StartedProgramDescriptors();

// Runs `call` in a child process whose alarm (kHangAlarmSeconds) ends it should it hang (a reader
// stuck on a pipe, a query without end), so that the test fails instead of holding the run. The
// call's result (-128 to 127), or kHung when the alarm ended it, kCrashed for any other end. The
// alarm is no bound on the call's work: a call that must end within a bound shows it by its
// result (its step budget or row cap answered), not by ending before the alarm.
const int kHung = 1000;
const int kCrashed = 1001;
int RunWithWatchdog(const std::function<int()>& call);

}  // namespace testsupport
