// peluxdiagnose's routines: what goes into the support log, and how.
#include "Diagnose.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>

#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "DiagnosePropertyList.h"
#include "DiagnoseRecord.h"
#include "FileUtils.h"
#include "PeluxTypes.h"
#include "ProcessTree.h"
#include "ProcessUtils.h"
#include "ProductTools.h"
#include "StringUtils.h"
#include "UntrustedTime.h"

FILE* g_pLogFile = nullptr;
bool g_bDetailed = false;

namespace {

const wchar_t kDefaultHarness[] = L"./q6test";
const wchar_t kDefaultHarnessName[] = L"q6test";
const wchar_t kDefaultOutputFile[] = L"peluxdiagnose.log";
const wchar_t kDetailedOption[] = L"--detailed";
const wchar_t kHarnessOption[] = L"--testing-harness=";
const wchar_t kOutputFileOption[] = L"--output-file=";
// The exit status when no log could be written: the file was refused, or could not be opened
// (the README lists the statuses; the usage stays the three options).
const int kNoLogStatus = 2;
// The exit status when a write of the log failed: the log is cut, and what stands in it was
// written whole up to that point.
const int kCutLogStatus = 3;
// The bounds of the testing harness's run (the README states them): ten minutes, which a real
// harness does not need, and 8 MiB of output, which a support log can carry. The environment
// may set a shorter limit (tests do).
const int kHarnessTimeLimitSeconds = 600;
const char kHarnessTimeLimitVariable[] = "PELUXDIAGNOSE_HARNESS_TIME_LIMIT";
const unsigned long long kHarnessOutputCap = 8ull << 20;
// At most this many bytes are recorded from the Q6_ files of the current folder, together, and
// at most this many of other owners' files are taken, after all of root's own (the README states
// both): another user may put any number of files there, each of which would cost an opening and
// lines of the record. The environment may set lower bounds (tests do).
const unsigned long long kQ6TotalBytes = 1ull << 30;
const char kQ6TotalVariable[] = "PELUXDIAGNOSE_Q6_TOTAL_LIMIT";
const unsigned long long kQ6FileCount = 10000;
const char kQ6CountVariable[] = "PELUXDIAGNOSE_Q6_COUNT_LIMIT";
// The owners of this many names per file of the count are looked up, to find root's own among
// what others planted; past them a name is only counted, so that a folder of a million planted
// names costs one reading of the folder and no look-up of each.
const unsigned long long kQ6ExaminedPerCount = 3;
// How far the record of other owners' Q6_ files may pass, together, the bytes they hold (the
// README states it): escapes and marks make a record longer than its text, four bytes for one at
// worst, and a file of control characters or stray bytes would make root's log grow by more than
// the bytes its owner paid for. Root's own files are recorded whole.
const unsigned long long kQ6GrowthSlack = 1ull << 20;

// The log as written so far: its first failed write, flush or close ends the collection.
struct LogState {
  FILE* file = nullptr;
  unsigned long long written = 0;  // bytes that stand in the file
  int error = 0;                   // errno of the first failure
};
LogState g_log;

// The state of the open log (a new log, a new state). A log set through UseLog starts afresh even
// where the C library hands back the address of the log closed before it.
LogState& CurrentLog() {
  if (g_log.file != g_pLogFile) {
    g_log = LogState();
    g_log.file = g_pLogFile;
  }
  return g_log;
}

}  // namespace

void UseLog(FILE* file) {
  g_pLogFile = file;
  g_log = LogState();
  g_log.file = file;
}

namespace {

// The signal that interrupted the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT), 0 while none came.
// The handler only notes it: the run ends the harness, removes its file and ends itself by the
// signal once it has come back to where that is safe. A signal the program was started ignoring
// (nohup's SIGHUP, SIGINT of a job a script started in the background) stays ignored.
volatile std::sig_atomic_t g_stopSignal = 0;
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void NoteStopSignal(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

void CatchStopSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) CProcessUtils::CatchUnlessIgnored(signal, action);
}

// Ends the process by the signal that stopped it, as its default action would have.
void EndBySignal(int signal) {
  std::fflush(stdout);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default is to go on (none of the four)
}

// Whether the collection is to stop: the log could not be written, or a signal came.
bool Stopped() { return CurrentLog().error != 0 || g_stopSignal != 0; }

// Writes the bytes to the log whole, past stdio's buffer, so that a write that fails is seen at
// once and the count says what stands in the file. False, the failure kept, once one failed;
// false without a log.
bool WriteLog(const std::string& bytes) {
  LogState& log = CurrentLog();
  if (log.file == nullptr || log.error != 0) return false;
  const int descriptor = ::fileno(log.file);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      log.error = written < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(written);
    log.written += static_cast<unsigned long long>(written);
  }
  return true;
}

// Console and log text is written narrow (UTF-8).
void ToConsole(const std::wstring& text) {
  const std::string narrow = CStringUtils::WStringToString(text);
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
}

void ToLog(const std::wstring& text) { WriteLog(CStringUtils::WStringToString(text)); }

void ToBoth(const std::wstring& text) {
  ToConsole(text);
  ToLog(text);
}

bool Contains(const std::wstring& text, const wchar_t* piece) {
  return text.find(piece) != std::wstring::npos;
}

// An option's value: what follows the option's text, wherever in the argument it stands.
std::wstring ValueAfter(const std::wstring& text, const wchar_t* option) {
  return text.substr(text.find(option) + std::wcslen(option));
}

// Where a recorded file comes from: a file of the current folder, which another user may have
// put there, is taken only with one name.
enum class Origin { System, CurrentFolder };

// The system's reason for `error`, for a person to mend.
std::wstring Reason(int error) { return CStringUtils::StringToWString(std::strerror(error)); }

// Why an opening for the record failed, in the record's words.
std::wstring OpenFailure(int error) {
  if (error == ELOOP) return L"a link, not followed";
  if (error == EINVAL) return L"not a regular file";
  if (error == EXDEV) return L"a file system is mounted there: not asked";
  return Reason(error);
}

// Why a file of the current folder was not recorded, or not whole, when the child that reads
// other owners' files there did not answer within the run's time (Q6Served).
std::wstring NotAnswered() {
  return L"not recorded: the current folder did not answer within " +
         std::to_wstring(CUntrustedTime::kBound.count()) + L" s";
}

// Writes a recorded text to the log; false when it could not be written whole, or the run is to
// stop (a signal came), which ends the reading too.
bool ToLogWhole(const std::wstring& text) { return g_stopSignal == 0 && AppendLog(text) == 0; }

// A bound the environment may lower, never raise: the whole number from 1 to `bound` that
// `variable` holds, or `bound` when it is not set. False, `value` the bound, for any other value.
bool LoweredBound(const char* variable, unsigned long long bound, unsigned long long& value) {
  value = bound;
  const char* setting = std::getenv(variable);
  if (setting == nullptr) return true;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(setting, &end, 10);
  if (setting[0] < '0' || setting[0] > '9' || *end != '\0' || errno != 0 || number < 1 ||
      number > bound)
    return false;
  value = number;
  return true;
}

// The owners a line of files left out names one by one; the files of any further owner are
// counted together (a volume a user attached may give each file an owner of its own).
const size_t kNamedOwners = 8;

// Files left out, counted by whose they were: "2 of uid 1001, 1 of uid 1002".
struct OwnerCounts {
  unsigned long long total = 0;
  std::vector<std::pair<uid_t, unsigned long long>> owners;  // the first few
  unsigned long long ofFurtherOwners = 0;  // of owners past kNamedOwners
  unsigned long long unknown = 0;          // whose owner was not looked up

  void Add(bool known, uid_t owner) {
    ++total;
    if (!known) {
      ++unknown;
      return;
    }
    auto named = std::find_if(owners.begin(), owners.end(),
                              [owner](const std::pair<uid_t, unsigned long long>& o) { return o.first == owner; });
    if (named != owners.end()) {
      ++named->second;
    } else if (owners.size() < kNamedOwners) {
      owners.emplace_back(owner, 1);
    } else {
      ++ofFurtherOwners;
    }
  }

  // "Failed to read 3 more Q6_ files: not recorded: <why>; left out: 2 of uid 1001, 1 of uid
  // 1002", a line end after it.
  std::wstring Line(const std::wstring& why) const {
    std::wstring line = L"Failed to read " + std::to_wstring(total) +
                        (total == 1 ? L" more Q6_ file" : L" more Q6_ files") + L": not recorded: " + why +
                        L"; left out: ";
    std::vector<std::wstring> parts;
    for (const auto& owner : owners)
      parts.push_back(std::to_wstring(owner.second) + L" of uid " + std::to_wstring(owner.first));
    if (ofFurtherOwners != 0) parts.push_back(std::to_wstring(ofFurtherOwners) + L" of further owners");
    if (unknown != 0) parts.push_back(std::to_wstring(unknown) + L" whose owner was not looked up");
    for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? L"" : L", ") + parts[i];
    return line + L"\n";
  }
};

// What the Q6_ files may still bring into the record, and whether one was passed over for it.
struct Q6Total {
  unsigned long long limit = kQ6TotalBytes;
  unsigned long long left = kQ6TotalBytes;
  bool passed = false;
  unsigned long long growthLeft = kQ6GrowthSlack;  // of kQ6GrowthSlack
  OwnerCounts overSlack;  // other owners' files left out once the slack could not hold their record
};

// The words of the lines about other owners' files the slack could not hold.
std::wstring SlackPassed() {
  return L"escaped, other owners' Q6_ files passed the bytes they hold by " + std::to_wstring(kQ6GrowthSlack) +
         L" bytes";
}

// The UTF-8 bytes a text of the record takes in the log.
unsigned long long LogBytes(const std::wstring& text) { return CStringUtils::WStringToString(text).size(); }

// What a planted file's record may still write once its name's line is written: its marks and a
// line saying why it stopped. Kept from the slack before its text is recorded, so that the record
// always closes.
const unsigned long long kClosingBytes = 512;

std::wstring TotalPassed(const Q6Total& total) {
  return L"not recorded: the total of Q6_ files passed " + std::to_wstring(total.limit) +
         L" bytes";
}

// Whether the file is the log this run writes (the same device and inode as its descriptor).
bool IsTheLog(const struct stat& file) {
  struct stat log;
  return g_pLogFile != nullptr && ::fstat(fileno(g_pLogFile), &log) == 0 && log.st_dev == file.st_dev &&
         log.st_ino == file.st_ino;
}

// The Q6_ files of the current folder (ListQ6Files) as a child process lists them and reads other
// owners' (CUntrustedTime::Look): a file system a user mounted there, at a name or on the folder
// itself, may never answer, and the run goes on without what it holds once the run's time is
// spent. The child sends each name taken as the listing meets it ("R" for root's own, "O" for
// another owner's, then the name), then "E" and the listing's counts; then it opens other
// owners' files one at a time, in the listing's order, each as the one before is done, and sends
// "H" with the open's errno, the file's names, size, owner, device and inode, and whether it
// begins as a binary property list. Asked then "R" and a cap, it sends the file's holes ("G" and a
// length) and bytes ("C" and the bytes) to one past the cap, then "Z" and the read's errno; asked
// "S" (and anything) it goes on to the next. Asked "L" first, it answers "L" with what
// ReadBinaryList made of the file (binary or not, the XML text, why not, the bytes read), and is
// asked again.
struct Q6Listing;
class Q6Served {
 public:
  Q6Served(const std::string& folder, unsigned long long count, unsigned long long examined);
  // The listing as far as it came.
  Q6Listing Listing();
  // Whether the run's time ran out before what was asked came.
  bool Silent() const { return m_silent; }
  // Opens other owners' file `index` of the listing, as CFileUtils::OpenRegularFile: -1 and
  // errno, or 0 and `info` (links, size, owner, device, inode).
  int Open(size_t index, struct stat& info);
  // ReadBinaryList of the open file, read by the child (Taken() then the bytes it read).
  BinaryListRead BinaryList();
  // The open file's bytes, read to one past `cap`.
  RecordSource Source(unsigned long long cap);
  // Closes the open file, what is left of its bytes passed over.
  void Close();
  // The bytes and holes of the file read so far.
  unsigned long long Taken() const { return m_taken; }

 private:
  bool Next(std::string& field);
  bool Peek(std::string& field);
  bool Ask(const std::string& kind, const std::string& value);
  ssize_t Read(char* into, size_t size);
  unsigned long long Hole();

  CUntrustedTime::Look m_look;
  std::string m_buffer;
  size_t m_at = 0;
  bool m_silent = false;
  bool m_open = false;     // a file is open in the child
  size_t m_next = 0;       // the index of the file the child opens next
  bool m_binary = false;   // the open file begins as a binary property list
  bool m_asked = false;    // its bytes were asked for
  bool m_reading = false;  // and its "Z" has not come
  std::string m_data;      // bytes of a "C" not yet handed on
  size_t m_dataAt = 0;
  unsigned long long m_hole = 0;  // NULs of a "G" not yet handed on
  unsigned long long m_taken = 0;
};

// Records a file: read through its descriptor in pieces, each masked as the log takes it. The
// reader takes regular files only, never through a link: a "Q6_" name in the current folder may
// be a link or a pipe planted by another user, or a second name of a file only root may read.
// Logs and system files are recorded within the general cap, not a product text file's. `path`
// is the name's bytes as the system gives them (they need not be UTF-8), written escaped.
// `planted`: listed as another owner's file (so is one of the total that root does not own),
// whose record may pass the bytes it holds only by what is left of the slack.
// `served`: another owner's file `index` of the listing, opened and read by the child that listed
// it. Every byte such a file makes the record write beyond the bytes it holds (its escaped name,
// the marks, a line saying why it was not read or was cut) is charged to the slack; a file whose
// name's line and closing no longer fit is left out and counted by its owner (total->overSlack).
void Record(const std::string& path, Origin origin, Q6Total* total = nullptr,
            bool planted = false, Q6Served* served = nullptr, size_t index = 0) {
  if (Stopped()) return;
  const std::wstring name = CStringUtils::StringToWString(CStringUtils::Escaped(path));
  // The file's line goes with the line after it, one write each: a folder of many small files
  // costs two writes a file.
  const std::wstring fileLine = L"File " + name + L"\n";
  struct stat info;
  // Root's own of the current folder, listed as such, are opened here; a user who may write the
  // folder can have put a folder of theirs at the name since, with a file system of theirs
  // mounted on it that may never answer.
  const LinkPolicy links = LinkPolicy::NoFollow;
  const int descriptor = served != nullptr ? served->Open(index, info)
                         : origin == Origin::CurrentFolder
                             ? CFileUtils::OpenRegularFileOnItsFileSystem(path, O_RDONLY, links, &info)
                             : CFileUtils::OpenRegularFile(path, O_RDONLY, links, &info);
  auto closeFile = [served, descriptor] {
    if (served != nullptr)
      served->Close();
    else
      ::close(descriptor);
  };
  // The log this run writes may itself bear a name that is recorded (--output-file=Q6_x.log):
  // told by the file opened, never by its name, it is left out, or the lines written so far
  // would be copied into it again.
  if (descriptor >= 0 && IsTheLog(info)) {
    closeFile();
    ToConsole(L"Not recording file " + name + L": it is this run's own log\n");
    return;
  }
  // Whose the file is, told by the file opened: the listing looked at the name, and a user who
  // may write the folder can have renamed a file of its own over one of root's since.
  if (descriptor >= 0 && total != nullptr && info.st_uid != 0) planted = true;
  // The log bytes of this record charged to the slack: each line as it is written.
  const auto put = [planted, total](const std::wstring& text, bool console) {
    if (console) ToConsole(text);
    ToLog(text);
    if (planted) total->growthLeft -= std::min(total->growthLeft, LogBytes(text));
  };
  if (planted && total->growthLeft < LogBytes(fileLine) + kClosingBytes) {
    if (descriptor >= 0) closeFile();
    total->overSlack.Add(descriptor >= 0, descriptor >= 0 ? info.st_uid : 0);
    return;
  }
  ToConsole(L"Saving file " + name + L"\n");
  std::wstring why;
  if (descriptor < 0) {
    why = served != nullptr && served->Silent() ? NotAnswered() : OpenFailure(errno);
  } else if (origin == Origin::CurrentFolder && info.st_nlink != 1) {
    // Counted on the descriptor read, so no name swapped in later escapes it.
    why = std::to_wstring(info.st_nlink) + L" names (hard links)";
  } else if (static_cast<unsigned long long>(info.st_size) > CFileUtils::kMaxReadSize) {
    why = L"larger than " + std::to_wstring(CFileUtils::kMaxReadSize) + L" bytes";
  } else if (total != nullptr &&
             (total->passed || static_cast<unsigned long long>(info.st_size) > total->left)) {
    // Once one file did not fit, the rest are named: the record does not depend on which of
    // them a listing gives first beyond that.
    total->passed = true;
    why = TotalPassed(*total);
  }
  if (!why.empty()) {
    if (descriptor >= 0) closeFile();
    put(fileLine, false);
    put(L"Failed to read file: " + why + L"\n", true);
    put(L"\n", false);
    return;
  }
  // A binary property list is recorded as its XML text, where the mask reads each value under
  // its key; one the reader does not take is recorded as its bytes, and the log says why.
  const unsigned long long size = static_cast<unsigned long long>(info.st_size);
  const BinaryListRead list = served != nullptr ? served->BinaryList() : ReadBinaryList(descriptor, size);
  // Its XML text is longer than the list: for another owner's file that length is paid from the
  // slack (less what is kept for the closing lines), and a list that would pass it is not recorded.
  const unsigned long long listRead =
      served != nullptr ? served->Taken() : static_cast<unsigned long long>(::lseek(descriptor, 0, SEEK_CUR));
  const unsigned long long listBytes = list.xml.empty() ? 0 : listRead;
  const unsigned long long listGrowth = list.xml.size() > listBytes ? list.xml.size() - listBytes : 0;
  const unsigned long long reserved = listGrowth + kClosingBytes;
  if (!list.xml.empty() && planted && reserved > total->growthLeft) {
    total->left -= std::min(total->left, listBytes);
    closeFile();
    put(fileLine, false);
    put(L"Failed to read file: not recorded: as XML text, other owners' Q6_ files passed the bytes "
        L"they hold by " + std::to_wstring(kQ6GrowthSlack) + L" bytes\n", true);
    put(L"\n", false);
    return;
  }
  if (!list.xml.empty()) {
    put(fileLine + L"Read as a binary property list: recorded as its XML text\n", false);
  } else if (list.binary) {
    put(fileLine, false);
    put(L"Failed to read file as a binary property list: " +
        CStringUtils::StringToWString(CStringUtils::Escaped(list.why)) + L"; recorded as its bytes\n", true);
  } else {
    put(fileLine, false);
  }
  put(L"***Korvan BEGIN_FILE***\n", false);
  RecordedPieces pieces(ToLogWhole);
  if (planted) pieces.LimitGrowth(total->growthLeft - std::min(total->growthLeft, reserved));
  const bool totalBound = total != nullptr && total->left < CFileUtils::kMaxReadSize;
  const unsigned long long cap = totalBound ? total->left : CFileUtils::kMaxReadSize;
  RecordedRead read;
  if (!list.xml.empty()) {
    if (!pieces.Add(list.xml.data(), list.xml.size()) || !pieces.Finish()) read.written = false;
  } else if (served != nullptr) {
    read = RecordFrom(served->Source(cap), cap, pieces);
  } else {
    read = RecordDescriptor(descriptor, cap, pieces);
  }
  if (total != nullptr) {
    if (planted) total->growthLeft -= std::min(total->growthLeft, listGrowth + pieces.Grown());
    // What was read counts, also from a file that grew after it was measured.
    const off_t offset = served != nullptr ? static_cast<off_t>(served->Taken()) : ::lseek(descriptor, 0, SEEK_CUR);
    const unsigned long long taken = offset > 0 ? static_cast<unsigned long long>(offset) : 0;
    total->left -= taken < total->left ? taken : total->left;
  }
  closeFile();
  if (Stopped()) return;
  if (pieces.PassedSlack()) {
    // What was written stands, to its last whole character; the rest would have grown the log
    // beyond what the file holds.
    if (!pieces.EndsLine()) put(L"\n", false);
    put(L"Failed to read file: not recorded further: " + SlackPassed() + L"\n", true);
  } else if (!read.written) {
    put(L"Error appending file to log\n", true);
  } else if (read.readError != 0 || read.cut) {
    // What was read stands; the end marker follows only a complete file. A file cut at its
    // bound grew after it was measured.
    if (!pieces.EndsLine()) put(L"\n", false);
    std::wstring why = served != nullptr && served->Silent() ? NotAnswered() : Reason(read.readError);
    if (read.cut && totalBound) {
      total->passed = true;
      why = TotalPassed(*total);
    } else if (read.cut) {
      why = L"larger than " + std::to_wstring(CFileUtils::kMaxReadSize) + L" bytes";
    }
    put(L"Failed to read file: " + why + L"\n", true);
  } else {
    put(L"\n***Korvane END_FILE***\n\n", false);
    return;
  }
  put(L"\n", false);
}

// A run that could not start the program (exit status 127) is a failure, never a result.
bool Ran(int result, int exitCode) {
  return result >= 0 && exitCode != Pelux::tools::kNotStartedStatus;
}

// A new, empty temporary file of the program's own for a run's output, written, handed to the
// child and read back only through its descriptor: in the folder TMPDIR names when no one but
// root (or the caller) can replace an entry there, as a user who sets it expects, else in the
// system's temporary folder (CFileUtils::OpenTempFolder). Root's TMPDIR may be a user's folder
// (after `sudo -E`), where the user could rename a link over a name root opens twice.
int MakeTempFile(CTempFile& file) { return file.Make("peluxdiagnose.", CTempFile::Where::Environment); }

// Runs the program with `args` and gives its output and error output, as bytes, in one text,
// with how it ended: its exit status, or the signal that ended it (a run too). The bytes
// are converted only by the caller: env's output is cut into variables first, so that one value
// of another encoding costs the log nothing but itself, and the harness's is shown whatever
// bytes it wrote.
bool RunToBytes(const std::wstring& program, const std::vector<std::wstring>& args,
                std::string& output, int& exitCode, int& signal) {
  CTempFile file;
  if (MakeTempFile(file) != 0) return false;
  exitCode = 0;
  signal = 0;
  const int result = CProcessUtils::ExecuteSafeToDescriptor(program, args, exitCode, file.Descriptor(),
                                                            file.Descriptor(), &signal);
  const bool ran = Ran(result, exitCode) && file.ReadAll(output, CFileUtils::kMaxReadSize) == 0;
  file.Remove();
  return ran;
}

// Why a harness that is there could not be started, for a person to mend.
std::wstring NotStarted(const std::wstring& program, int error) {
  struct stat st;
  if (::stat(CStringUtils::WStringToString(program).c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return L"a folder, not a program";
    if (!S_ISREG(st.st_mode)) return L"not a regular file";
    if (error == EACCES && (st.st_mode & 0111) == 0) return L"not executable";
  }
  return Reason(error);
}

// The time the harness may run, in seconds: the default, or a shorter one the environment sets
// (a whole number of seconds from 1 to the default).
int HarnessTimeLimit() {
  unsigned long long seconds = 0;
  if (LoweredBound(kHarnessTimeLimitVariable, kHarnessTimeLimitSeconds, seconds))
    return static_cast<int>(seconds);
  ToBoth(L"\tTesting harness time limit: " +
         CStringUtils::StringToWString(kHarnessTimeLimitVariable) +
         L" is not a whole number of seconds from 1 to " +
         std::to_wstring(kHarnessTimeLimitSeconds) + L"; the harness may run " +
         std::to_wstring(kHarnessTimeLimitSeconds) + L" s\n");
  return kHarnessTimeLimitSeconds;
}

// What the harness left running and what became of it, counted: "Testing harness left 2
// processes running; they were ended", or, naming those that could not be ended, "...; 1 was
// ended; still running (could not be ended): 4711". Empty when it left none.
std::wstring StraysEnding(const CProcessUtils::RunReport& report) {
  const size_t running = report.straysRunning.size();
  const size_t left = report.straysEnded + running;
  if (left == 0) return std::wstring();
  std::wstring text = L"\tTesting harness left " + std::to_wstring(left) +
                      (left == 1 ? L" process" : L" processes") + L" running; ";
  if (running == 0) return text + (left == 1 ? L"it was ended\n" : L"they were ended\n");
  if (report.straysEnded != 0)
    text += std::to_wstring(report.straysEnded) +
            (report.straysEnded == 1 ? L" was ended; " : L" were ended; ");
  text += L"still running (could not be ended):";
  for (const int pid : report.straysRunning) text += L" " + std::to_wstring(pid);
  return text + L"\n";
}

// Runs the harness, bounded, and records its output in pieces, then how it ended when that was
// not status 0. Its output and error output go through a pipe into a temporary file of the
// program's own (0600, created exclusively), kept up to the cap; the harness and whatever it
// starts run in a process group of their own, which is ended at the time limit, or when the
// harness ends and leaves processes running; so is every process that left that group, which
// comes to this program as its orphan (DiagnoseMain makes it their reaper). A signal that stops
// the run ends all of it and removes the output file, and nothing is recorded.
void RunHarness(const std::wstring& program) {
  const int limit = HarnessTimeLimit();
  CTempFile file;
  if (MakeTempFile(file) != 0) {
    ToBoth(L"\tTesting harness not run: no temporary file for its output could be made\n");
    return;
  }
  CProcessUtils::RunLimits limits;
  limits.timeLimitSeconds = limit;
  limits.outputCap = kHarnessOutputCap;
  limits.ownProcessGroup = true;
  limits.endDescendants = true;
  limits.stop = &g_stopSignal;
  CProcessUtils::RunReport report;
  int exitCode = 0;
  int signal = 0;
  const int result =
      CProcessUtils::ExecuteSafeToDescriptorWithin(program, {}, exitCode, file.Descriptor(), limits,
                                                   report, signal);
  if (g_stopSignal != 0) {
    file.Remove();
    return;
  }
  if (result < 0 || (signal == 0 && exitCode == Pelux::tools::kNotStartedStatus &&
                     report.startError != 0)) {
    file.Remove();
    if (result < 0) {
      ToBoth(L"\tTesting harness not run: " +
             (report.writeError != 0 ? L"its output file: " + Reason(report.writeError)
                                     : std::wstring(L"no process could be started")) +
             L"\n");
      return;
    }
    // "Not found" only when nothing stands at its name.
    struct stat st;
    const std::string narrow = CStringUtils::WStringToString(program);
    const bool there = program.find(L'/') != std::wstring::npos
                           ? ::lstat(narrow.c_str(), &st) == 0
                           : report.startError != ENOENT;
    if (!there) {
      ToBoth(L"\tTesting harness not found\n");
    } else {
      ToBoth(L"\tTesting harness may not be run: " + RecordedName(program) + L": " +
             NotStarted(program, report.startError) + L"\n");
    }
    return;
  }

  // What it wrote, read back in pieces through the descriptor that made the file, never by name.
  RecordedPieces pieces(ToLogWhole);
  RecordedRead read;
  if (::lseek(file.Descriptor(), 0, SEEK_SET) != 0) {
    read.readError = errno;
  } else {
    read = RecordDescriptor(file.Descriptor(), kHarnessOutputCap, pieces);
  }
  file.Remove();

  std::vector<std::wstring> endings;
  if (report.outputCut)
    endings.push_back(L"\tTesting harness output beyond " + std::to_wstring(kHarnessOutputCap) +
                      L" bytes not recorded\n");
  if (report.writeError != 0)
    endings.push_back(L"\tTesting harness ran, but its output could not be kept after " +
                      std::to_wstring(report.outputBytes) + L" bytes: " +
                      Reason(report.writeError) + L"\n");
  if (read.readError != 0)
    endings.push_back(L"\tTesting harness ran, but its output could not be read back: " +
                      Reason(read.readError) + L"\n");
  if (!read.written) endings.push_back(L"\tError appending testing harness output to log\n");
  endings.push_back(StraysEnding(report));
  // A harness that failed says so after its output, which may not tell it.
  if (report.timedOut) {
    endings.push_back(L"\tTesting harness ran longer than " + std::to_wstring(limit) +
                      L" s and was ended\n");
  } else if (signal != 0) {
    endings.push_back(L"\tTesting harness was ended by signal " + std::to_wstring(signal) + L"\n");
  } else if (exitCode != 0) {
    endings.push_back(L"\tTesting harness ended with status " + std::to_wstring(exitCode) + L"\n");
  }
  endings.erase(std::remove(endings.begin(), endings.end(), std::wstring()), endings.end());
  if (!endings.empty() && !pieces.EndsLine()) ToLog(L"\n");
  for (const std::wstring& ending : endings) ToBoth(ending);
}

// Whether a name of the current folder is one of the framework's logs: "Q6_" and ".log" in it,
// whatever bytes it holds besides.
bool IsCollectedLog(const char* name) {
  return std::strncmp(name, "Q6_", 3) == 0 && std::strstr(name, ".log") != nullptr;
}

// The Q6_ files of the current folder as read from it, in the order it lists them: root's own
// and the others' taken, and those past the count, counted by owner.
struct Q6Listing {
  std::vector<std::string> roots;   // root's own, every one
  std::vector<std::string> others;  // any other owner's, up to the count
  OwnerCounts passed;               // past the count
  int error = 0;                    // errno of a listing that failed
};

// Lists the Q6_ files of the current folder, reading each name once and keeping only those
// taken: another user may put any number of them there, as empty files or under long names, so
// neither the names nor the look-ups may grow with them. The owner of each of the first
// `examined` names is looked up (one lstat, no open): root's own files (a regular file of one
// name on a file system that is not a user's) are all taken, before any other's, whatever a user
// planted beside them; the other owners' files are taken up to `count`. Past `examined` names no
// owner is looked up; the names are only counted, unless there is room under the count.
Q6Listing ListQ6Files(unsigned long long count, unsigned long long examined,
                      const std::function<void(bool roots, const std::string& name)>& taken) {
  Q6Listing listing;
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = folder < 0 ? nullptr : ::fdopendir(folder);
  if (entries == nullptr) {
    listing.error = errno;
    if (folder >= 0) ::close(folder);
    return listing;
  }
  // A file system mounted nosuid is one the system took from a user (what a user attaches is
  // mounted so): an image the user built may say root owns every file on it.
  struct statvfs system;
  const bool rootsOwnHere = ::fstatvfs(folder, &system) == 0 && (system.f_flag & ST_NOSUID) == 0;
  unsigned long long looked = 0;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(entries);
    if (entry == nullptr) {
      listing.error = errno;
      break;
    }
    if (g_stopSignal != 0) break;
    const char* name = entry->d_name;
    if (!IsCollectedLog(name)) continue;
    struct stat info;
    bool known = false;
    if (looked < examined) {
      ++looked;
      // Looked at without asking a file system mounted at the name (a user's to serve, a file as
      // well as a folder, whose server may never answer): such a name is not root's own.
      known = CFileUtils::StatAtOnItsFileSystem(folder, name, info) == 0;
      if (known && rootsOwnHere && info.st_uid == 0 && S_ISREG(info.st_mode) &&
          info.st_nlink == 1) {
        listing.roots.push_back(name);
        taken(true, name);
        continue;
      }
    }
    if (listing.others.size() < count) {
      listing.others.push_back(name);
      taken(false, name);
      continue;
    }
    listing.passed.Add(known, known ? info.st_uid : 0);
  }
  ::closedir(entries);
  return listing;
}

// The child's side of Q6Served, in the current folder: lists, then serves other owners' files
// until the caller stops asking.
void ServeQ6Files(int out, unsigned long long count, unsigned long long examined) {
  auto send = [out](std::initializer_list<std::string> fields) {
    std::string frame;
    for (const std::string& field : fields) CUntrustedTime::Put(frame, field);
    if (!CUntrustedTime::Write(out, frame)) ::_exit(0);
  };
  const Q6Listing listing = ListQ6Files(
      count, examined, [&send](bool roots, const std::string& name) { send({roots ? "R" : "O", name}); });
  std::string end;
  for (unsigned long long number : {listing.passed.total, listing.passed.ofFurtherOwners, listing.passed.unknown,
                                    static_cast<unsigned long long>(listing.error),
                                    static_cast<unsigned long long>(listing.passed.owners.size())})
    CUntrustedTime::Put(end, std::to_string(number));
  for (const auto& owner : listing.passed.owners) {
    CUntrustedTime::Put(end, std::to_string(owner.first));
    CUntrustedTime::Put(end, std::to_string(owner.second));
  }
  send({"E", end});
  std::string asked;
  size_t at = 0;
  auto next = [&](std::string& field) {
    while (!CUntrustedTime::Take(asked, at, field)) {
      asked.erase(0, at);
      at = 0;
      char buffer[4096];
      const ssize_t got = ::recv(out, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) ::_exit(0);
      asked.append(buffer, static_cast<size_t>(got));
    }
  };
  std::vector<char> buffer(65536);
  for (const std::string& name : listing.others) {
    struct stat info{};
    const int file = CFileUtils::OpenRegularFile(name, O_RDONLY, LinkPolicy::NoFollow, &info);
    // Whether it begins as a binary property list does (ReadBinaryList's mark): only then is the
    // list asked for.
    char mark[8];
    const bool binary = file >= 0 && ::pread(file, mark, sizeof mark, 0) == static_cast<ssize_t>(sizeof mark) &&
                        std::memcmp(mark, "bplist00", sizeof mark) == 0;
    send({"H", std::to_string(file < 0 ? errno : 0), std::to_string(info.st_nlink), std::to_string(info.st_size),
          std::to_string(info.st_uid), std::to_string(info.st_dev), std::to_string(info.st_ino), binary ? "1" : "0"});
    if (file < 0) continue;
    std::string kind, value;
    next(kind);
    next(value);
    if (kind == "L") {
      const BinaryListRead list = ReadBinaryList(file, static_cast<unsigned long long>(info.st_size));
      const off_t read = ::lseek(file, 0, SEEK_CUR);
      send({"L", list.binary ? "1" : "0", list.xml, list.why, std::to_string(read > 0 ? read : 0)});
      next(kind);
      next(value);
    }
    if (kind == "R") {
      const unsigned long long cap = std::strtoull(value.c_str(), nullptr, 10);
      unsigned long long sent = 0;
      int error = 0;
      while (sent <= cap) {
        const unsigned long long hole = SkipHole(file);
        if (hole > 0) {
          send({"G", std::to_string(hole)});
          sent += hole;
          continue;
        }
        const ssize_t got = ::read(file, buffer.data(), std::min<unsigned long long>(buffer.size(), cap + 1 - sent));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        send({"C", std::string(buffer.data(), static_cast<size_t>(got))});
        sent += static_cast<unsigned long long>(got);
      }
      send({"Z", std::to_string(error)});
    }
    ::close(file);
  }
  std::string kind;
  next(kind);  // until the caller ends
}

Q6Served::Q6Served(const std::string& folder, unsigned long long count, unsigned long long examined)
    : m_look(folder, "The current folder " + CStringUtils::Escaped(folder) + " or a file system mounted in it",
             "its Q6_ files not listed or recorded by then",
             [count, examined](int out) { ServeQ6Files(out, count, examined); }) {
  m_silent = !m_look.Started();
}

bool Q6Served::Next(std::string& field) {
  while (!CUntrustedTime::Take(m_buffer, m_at, field)) {
    m_buffer.erase(0, m_at);
    m_at = 0;
    char buffer[65536 + 64];
    const size_t got = m_silent ? 0 : m_look.Read(buffer, sizeof buffer);
    if (got == 0) {
      m_silent = true;  // a child that ended before it was done answers no more either
      return false;
    }
    m_buffer.append(buffer, got);
  }
  return true;
}

bool Q6Served::Peek(std::string& field) {
  m_buffer.erase(0, m_at);
  m_at = 0;
  if (!Next(field)) return false;
  m_at = 0;
  return true;
}

bool Q6Served::Ask(const std::string& kind, const std::string& value) {
  std::string frame;
  CUntrustedTime::Put(frame, kind);
  CUntrustedTime::Put(frame, value);
  if (!m_silent && m_look.Send(frame)) return true;
  m_silent = true;
  return false;
}

Q6Listing Q6Served::Listing() {
  Q6Listing listing;
  std::string kind, field;
  while (Next(kind) && Next(field)) {
    if (kind == "R" || kind == "O") {
      (kind == "R" ? listing.roots : listing.others).push_back(field);
      continue;
    }
    size_t at = 0;
    std::string number;
    unsigned long long numbers[5] = {};
    for (unsigned long long& value : numbers)
      if (CUntrustedTime::Take(field, at, number)) value = std::strtoull(number.c_str(), nullptr, 10);
    listing.passed.total = numbers[0];
    listing.passed.ofFurtherOwners = numbers[1];
    listing.passed.unknown = numbers[2];
    listing.error = static_cast<int>(numbers[3]);
    for (unsigned long long owner = 0; owner < numbers[4]; ++owner) {
      std::string uid, files;
      if (!CUntrustedTime::Take(field, at, uid) || !CUntrustedTime::Take(field, at, files)) break;
      listing.passed.owners.emplace_back(static_cast<uid_t>(std::strtoul(uid.c_str(), nullptr, 10)),
                                         std::strtoull(files.c_str(), nullptr, 10));
    }
    break;
  }
  return listing;
}

int Q6Served::Open(size_t index, struct stat& info) {
  std::string kind;
  std::string fields[7];
  // The child opens the files in the listing's order, each as the one before is done.
  bool answered = index == m_next++ && Next(kind) && kind == "H";
  for (std::string& field : fields) answered = answered && Next(field);
  if (!answered) {
    m_silent = true;
    errno = ETIMEDOUT;
    return -1;
  }
  std::memset(&info, 0, sizeof info);
  const int error = static_cast<int>(std::strtol(fields[0].c_str(), nullptr, 10));
  if (error != 0) {
    errno = error;
    return -1;
  }
  info.st_mode = S_IFREG;
  info.st_nlink = static_cast<nlink_t>(std::strtoull(fields[1].c_str(), nullptr, 10));
  info.st_size = static_cast<off_t>(std::strtoll(fields[2].c_str(), nullptr, 10));
  info.st_uid = static_cast<uid_t>(std::strtoul(fields[3].c_str(), nullptr, 10));
  info.st_dev = static_cast<dev_t>(std::strtoull(fields[4].c_str(), nullptr, 10));
  info.st_ino = static_cast<ino_t>(std::strtoull(fields[5].c_str(), nullptr, 10));
  m_open = true;
  m_asked = false;
  m_binary = fields[6] == "1";
  m_taken = 0;
  return 0;
}

BinaryListRead Q6Served::BinaryList() {
  BinaryListRead list;
  if (!m_binary) return list;
  std::string kind, binary, read;
  if (!Ask("L", "") || !Next(kind) || kind != "L" || !Next(binary) || !Next(list.xml) || !Next(list.why) ||
      !Next(read)) {
    m_silent = true;
    return BinaryListRead();
  }
  list.binary = binary == "1";
  m_taken = std::strtoull(read.c_str(), nullptr, 10);
  return list;
}

RecordSource Q6Served::Source(unsigned long long cap) {
  m_asked = true;
  m_reading = Ask("R", std::to_string(cap));
  m_data.clear();
  m_dataAt = 0;
  m_hole = 0;
  RecordSource source;
  source.read = [this](char* into, size_t size) { return Read(into, size); };
  source.skipHole = [this] { return Hole(); };
  return source;
}

ssize_t Q6Served::Read(char* into, size_t size) {
  for (;;) {
    if (m_hole > 0) {  // read as the NULs it holds, where the hole is not skipped
      const size_t nuls = static_cast<size_t>(std::min<unsigned long long>(m_hole, size));
      std::memset(into, 0, nuls);
      m_hole -= nuls;
      m_taken += nuls;
      return static_cast<ssize_t>(nuls);
    }
    if (m_dataAt < m_data.size()) {
      const size_t bytes = std::min(size, m_data.size() - m_dataAt);
      std::memcpy(into, m_data.data() + m_dataAt, bytes);
      m_dataAt += bytes;
      m_taken += bytes;
      return static_cast<ssize_t>(bytes);
    }
    std::string kind, field;
    if (!m_reading || !Next(kind) || !Next(field)) {
      m_reading = false;
      errno = ETIMEDOUT;
      return -1;
    }
    if (kind == "G") {
      m_hole = std::strtoull(field.c_str(), nullptr, 10);
    } else if (kind == "C") {
      m_data = std::move(field);
      m_dataAt = 0;
    } else {
      m_reading = false;
      const int error = static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
      if (error == 0) return 0;
      errno = error;
      return -1;
    }
  }
}

unsigned long long Q6Served::Hole() {
  if (m_hole == 0 && m_dataAt >= m_data.size() && m_reading) {
    std::string kind, field;
    if (!Peek(kind) || kind != "G") return 0;
    Next(kind);
    if (!Next(field)) return 0;
    m_hole = std::strtoull(field.c_str(), nullptr, 10);
  }
  const unsigned long long hole = m_hole;
  m_hole = 0;
  m_taken += hole;
  return hole;
}

void Q6Served::Close() {
  if (!m_open) return;
  m_open = false;
  if (!m_asked) {
    Ask("S", "");  // none of its bytes asked for
    return;
  }
  if (!m_reading) return;  // read to its end, where the child closed it
  // Left before its end (cut, or past what the record takes): the rest passes by unread; the
  // child sent no more than the cap it was given.
  std::string kind, field;
  while (Next(kind) && Next(field) && kind != "Z") {
  }
  m_reading = false;
}
}  // namespace

void Usage(const char* name) {
  const std::string program = name != nullptr ? name : "";
  std::fputs(("Usage: " + program + " [options]\n").c_str(), stdout);
  std::fputs("--testing-harness=<program>: Q6 testing harness program\n", stdout);
  std::fputs("--detailed: Collect detailed information\n", stdout);
  std::fputs("--output-file=<file>: file to log output to\n", stdout);
}

int AppendLog(const std::wstring& text) {
  if (g_pLogFile == nullptr) return -1;
  // Recorded text reaches here escaped (a run of NULs as its count); a raw NUL would cut the
  // narrow text short for a C reader of the log, so none is written.
  const bool nuls = text.find(L'\0') != std::wstring::npos;
  std::wstring withoutNuls;
  if (nuls) {
    withoutNuls = text;
    withoutNuls.erase(std::remove(withoutNuls.begin(), withoutNuls.end(), L'\0'), withoutNuls.end());
  }
  const std::wstring& plain = nuls ? withoutNuls : text;
  const std::string narrow = CStringUtils::WStringToString(plain);
  if (narrow.empty() && !plain.empty()) return -1;  // no narrow form: nothing would be written
  // Written past stdio's buffer: the end marker must follow a complete append.
  return WriteLog(narrow) ? 0 : -1;
}

void RecordFile(const std::wstring& path) {
  Record(CStringUtils::WStringToString(path), Origin::System);
}

void RecordCollectedFile(const std::wstring& name) {
  Record(CStringUtils::WStringToString(name), Origin::CurrentFolder);
}

void RecordDirList(const std::wstring& path) {
  if (Stopped()) return;
  ToConsole(L"Saving folder list for " + RecordedName(path) + L"\n");
  ToLog(L"Folder list for " + RecordedName(path) + L"\n");
  std::vector<std::wstring> names;
  if (CFileUtils::GetDirectoryList(path, names) < 0) {
    ToBoth(L"Failed to list folder: " + Reason(errno) + L"\n");
  } else {
    for (const std::wstring& name : names) {
      if (Stopped()) return;
      bool lineStart = true;
      ToLog(L"\t" + MarkRecordLikeLines(RecordedName(MaskText(name)), lineStart) + L"\n");
    }
  }
  ToLog(L"\n");
}

int ExecuteToText(const std::wstring& command, const std::vector<std::wstring>& args,
                  int& exitCode, std::wstring* out, std::wstring* err, std::wstring* in,
                  int* endingSignal) {
  return CProcessUtils::ExecuteSafeToText(command, args, exitCode, out, err, in, endingSignal);
}

void LogFiles() {
  if (Stopped()) return;
  ToBoth(L"Collecting system files...\n");
  RecordFile(L"/etc/issue");
  RecordFile(L"/proc/version");
  if (g_bDetailed) RecordFile(L"/etc/fstab");
}

void LogDirectories() {
  if (Stopped()) return;
  ToBoth(L"Collecting key directories...\n");
  for (const wchar_t* folder : {L"/opt", L"/etc", L"/bin"}) RecordDirList(folder);
  if (!g_bDetailed) return;
  for (const wchar_t* folder : {L"/usr/local", L"/usr/local/bin", L"/usr/local/sbin", L"/lib",
                                L"/usr/bin", L"/usr/sbin", L"/var/lib", L"/var/db"})
    RecordDirList(folder);
}

void LogRuntime() {
  if (Stopped()) return;
  ToBoth(L"Collecting runtime information...\n");
  ToBoth(L"Environment variables\n");
  std::string output;
  int exitCode = 0;
  int signal = 0;
  if (!RunToBytes(L"/usr/bin/env", {}, output, exitCode, signal) || signal != 0) {
    ToBoth(L"\tError querying environment\n");
    return;
  }
  // env prints this process's own environment: its entries tell where each variable ends.
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    environment.push_back(*entry);
  // Each variable begins a line: the one before it ended with its line end.
  for (const std::wstring& variable : RecordedVariables(output, environment)) {
    if (Stopped()) return;
    bool lineStart = true;
    AppendLog(MarkRecordLikeLines(variable, lineStart));
  }
  ToLog(L"\n");
}

void LogQ6Tests(const std::wstring& harness, bool defaultHarness) {
  if (Stopped()) return;
  ToBoth(L"Running Q6 tests...\n");
  std::wstring program = harness;
  bool runnable = true;
  std::string refusal;  // why root does not run a harness that is there
  if (defaultHarness && ::geteuid() == 0) {
    // Root runs the default harness of the current folder only where it trusts it (root or an
    // administrator owns it and the folders above, and no one else may write them):
    // whoever may write to the folder could replace the file between any check and the exec.
    std::wstring folder;
    runnable = CFileUtils::GetWorkingDirectory(folder) == 0;
    if (runnable) {
      if (folder.empty() || folder.back() != L'/') folder += L'/';
      program = folder + kDefaultHarnessName;
      const std::string narrow = CStringUtils::WStringToString(program);
      std::string why;
      runnable = Pelux::tools::IsTrustedFolderChain(narrow, &why);
      // A harness that is not there is not found; one that is there and refused is said as such,
      // so that whoever reads the log knows what to mend.
      struct stat st;
      if (!runnable && ::lstat(narrow.c_str(), &st) == 0) refusal = why;
    }
  }
  if (!refusal.empty()) {
    ToBoth(L"\tTesting harness refused: " + RecordedName(program) + L": " +
           CStringUtils::StringToWString(refusal) + L"\n");
  } else if (!runnable) {
    ToBoth(L"\tTesting harness not found\n");
  } else {
    RunHarness(program);
  }

  if (Stopped()) return;
  Q6Total total;
  if (!LoweredBound(kQ6TotalVariable, kQ6TotalBytes, total.limit)) {
    ToBoth(L"\tQ6_ files total: " + CStringUtils::StringToWString(kQ6TotalVariable) +
           L" is not a whole number of bytes from 1 to " + std::to_wstring(kQ6TotalBytes) +
           L"; up to " + std::to_wstring(kQ6TotalBytes) + L" bytes are recorded\n");
  }
  total.left = total.limit;
  unsigned long long count = kQ6FileCount;
  if (!LoweredBound(kQ6CountVariable, kQ6FileCount, count)) {
    ToBoth(L"\tQ6_ files count: " + CStringUtils::StringToWString(kQ6CountVariable) +
           L" is not a whole number from 1 to " + std::to_wstring(kQ6FileCount) + L"; up to " +
           std::to_wstring(kQ6FileCount) + L" files are recorded\n");
  }
  ToConsole(L"Log files...\n");
  std::wstring here;
  if (CFileUtils::GetWorkingDirectory(here) != 0) here = L".";
  Q6Served served(CStringUtils::WStringToString(here), count, count * kQ6ExaminedPerCount);
  const Q6Listing listing = served.Listing();
  const bool listed = !listing.roots.empty() || !listing.others.empty() || listing.passed.total != 0;
  if (listing.error != 0 && !listed) {
    ToBoth(L"Failed to collect log files: " + Reason(listing.error) + L"\n");
    return;
  }
  // Root's own first: no number of files another user plants pushes one of them out.
  for (const std::string& name : listing.roots) Record(name, Origin::CurrentFolder, &total);
  for (size_t other = 0; other < listing.others.size() && !served.Silent(); ++other)
    Record(listing.others[other], Origin::CurrentFolder, &total, true, &served, other);
  // What did not answer within the run's time, and what was left out for it.
  for (const std::string& line : CUntrustedTime::ToName()) {
    std::fflush(stdout);
    // Its names are escaped already; kept to one line as the log's own are.
    std::fputs((CStringUtils::OnOneLine(line) + "\n").c_str(), stderr);
    ToLog(CStringUtils::StringToWString(line) + L"\n");
  }
  if (Stopped()) return;
  // One line each, however many files they count: what a user plants past the slack or the
  // count costs the record no more.
  if (total.overSlack.total != 0) {
    ToBoth(total.overSlack.Line(SlackPassed()));
    ToLog(L"\n");
  }
  if (listing.passed.total != 0) {
    ToBoth(listing.passed.Line(L"the number of Q6_ files passed " + std::to_wstring(count)));
    ToLog(L"\n");
  }
  // A listing cut short by the system is said after what it gave.
  if (listing.error != 0) ToBoth(L"Failed to collect log files: " + Reason(listing.error) + L"\n");
}

void LogProgramInfo(const std::wstring& program, const std::wstring& argument) {
  ToBoth(L"Information for " + RecordedName(program) + L"\n");
  // The answer's bytes, recorded as every other outside text is (a NUL or a byte that is no
  // UTF-8 stands for itself).
  std::string output;
  int exitCode = 0;
  int signal = 0;
  if (RunToBytes(program, {argument}, output, exitCode, signal) && signal == 0) {
    ToLog(L"Return code: " + std::to_wstring(exitCode) + L", output:\n");
    bool lineStart = true;
    AppendLog(MarkRecordLikeLines(RecordedBytes(output), lineStart));
  }
  ToLog(L"\n");
}

void LogCompress(const std::wstring& path) {
  ToConsole(L"Compressing log...\n");
  if (g_pLogFile != nullptr) {
    ToConsole(L"ERROR: could not compress log, was still open\n");
    return;
  }
  int exitCode = 0;
  // The path is one argument that gzip never reads as an option.
  const int result = CProcessUtils::ExecuteSafeToFile(
      L"/bin/gzip", {Pelux::tools::PathArgument(path)}, exitCode);
  if (result < 0 || exitCode != 0) {
    ToConsole(L"ERROR: could not compress log, gzip failed\n");
  } else {
    ToConsole(L"Compressed\n");
  }
}

namespace {

// A command line refused for the option: "peluxdiagnose: option '<name>' <why>" on standard
// error, then the usage; nothing is collected and no log is made.
int RefusedOption(const char* program, const std::wstring& name, const std::wstring& why) {
  const std::string line = "peluxdiagnose: option '" + CStringUtils::WStringToString(RecordedName(name)) + "' " +
                           CStringUtils::WStringToString(why) + "\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  Usage(program);
  return 1;
}

}  // namespace

int DiagnoseMain(int argc, char* argv[]) {
  std::wstring outputFile = kDefaultOutputFile;
  std::wstring harness = kDefaultHarness;
  bool defaultHarness = true;

  // Each argument is used whole: a path cut short would name another file or program. An
  // option's text may stand anywhere in an argument, and its value is what follows that text:
  // cut at the option's length from the argument's start, abc--output-file=odd.log would name
  // le=odd.log. An option with a value given as its bare name takes the next argument whole, as
  // purgona reads "--logpath x.log". An option given twice is refused: the later one would win
  // without a word, and a log meant for one place would be written in another.
  struct Given {
    const wchar_t* option;  // as it is written before its value ("--output-file=")
    bool valued;
    bool given = false;
    std::wstring value;
    // Its name without the "=": a bare name takes the next argument as its value.
    std::wstring Name() const {
      const std::wstring text = option;
      return valued ? text.substr(0, text.size() - 1) : text;
    }
  } options[] = {{kDetailedOption, false, false, L""},
                 {kHarnessOption, true, false, L""},
                 {kOutputFileOption, true, false, L""}};
  Given& detailed = options[0];
  Given& harnessGiven = options[1];
  Given& outputGiven = options[2];
  for (int i = 1; i < argc; ++i) {
    const std::wstring text = CStringUtils::StringToWString(argv[i] != nullptr ? argv[i] : "");
    Given* found = nullptr;
    std::wstring value;
    for (Given& option : options) {
      if (!option.valued || text != option.Name()) continue;
      if (i + 1 >= argc) return RefusedOption(argv[0], text, L"requires a value");
      // A next argument that begins with "-" is a mistyped option or the option after a
      // forgotten value, never the file: such a name follows "=".
      const std::wstring next = CStringUtils::StringToWString(argv[i + 1] != nullptr ? argv[i + 1] : "");
      if (!next.empty() && next[0] == L'-')
        return RefusedOption(argv[0], text, L"requires a value, not '" + RecordedName(next) +
                                                L"' (a value that begins with \"-\" follows \"=\")");
      found = &option;
      value = next;
      ++i;
      break;
    }
    for (Given& option : options) {
      if (found != nullptr || !Contains(text, option.option)) continue;
      found = &option;
      if (option.valued) value = ValueAfter(text, option.option);
      // "--detailed=no" would turn it on all the same.
      else if (ValueAfter(text, option.option)[0] == L'=')
        return RefusedOption(argv[0], option.Name(), L"takes no value");
    }
    if (found == nullptr) {
      ToConsole(L"Unknown option: " + RecordedName(text) + L"\n");
      Usage(argv[0]);
      return 1;
    }
    if (found->given) return RefusedOption(argv[0], found->Name(), L"is given twice");
    // An empty name would be refused only once the run began, as a log or a program not found.
    if (found->valued && value.empty()) return RefusedOption(argv[0], found->Name(), L"requires a value");
    found->given = true;
    found->value = value;
  }
  g_bDetailed = detailed.given;
  if (harnessGiven.given) {
    harness = harnessGiven.value;
    defaultHarness = false;
  }
  if (outputGiven.given) outputFile = outputGiven.value;

  // The log collects the environment: owner-only, never in a folder another user's link leads
  // to, and never through a link, a device or a second name of another file left at the name.
  const std::string logPath = CStringUtils::WStringToString(outputFile);
  CFileUtils::OwnerOnlyLogRules rules;
  rules.privateMode = true;
  const CFileUtils::OwnerOnlyLog log = CFileUtils::OpenOwnerOnlyLog(logPath, rules);
  UseLog(log.file);
  // No log is no run: the file and the reason on standard error, and a status a script sees.
  if (g_pLogFile == nullptr) {
    ToConsole(L"Failed to open log file\n");
    // The name and the folders in the reason are the caller's bytes: escaped, as every outside
    // text on the console.
    const std::string message = "peluxdiagnose: the log file " + CStringUtils::Escaped(logPath) + " " +
                                CStringUtils::Escaped(log.Why(logPath)) + ": nothing was written to it\n";
    std::fputs(message.c_str(), stderr);
    return kNoLogStatus;
  }

  // Whatever the harness starts stays below this program, also once its parent has ended, so
  // that it is ended with the harness; an interrupt ends the harness and its file first.
  velplatform::AdoptOrphanedDescendants();
  CatchStopSignals();
  // The run's one bound of time for what other owners can make root wait on (CUntrustedTime).
  CUntrustedTime::BeginRun();

  typeTime started;
  started.getCurrentTime();
  ToBoth(L"Korvane Q6 Pelux Diagnose Utility\n");
  ToBoth(L"Test started: " + started.toString() + L"\n\n");

  // Each section, then a blank line, while the log takes it and no signal came.
  const std::function<void()> sections[] = {
      LogFiles, LogDirectories, LogRuntime,
      [&harness, defaultHarness] { LogQ6Tests(harness, defaultHarness); }};
  for (const auto& section : sections) {
    if (Stopped()) break;
    section();
    if (!Stopped()) ToBoth(L"\n");
  }

  LogState& state = CurrentLog();
  if (std::fclose(g_pLogFile) != 0 && state.error == 0) state.error = errno;
  g_pLogFile = nullptr;
  if (g_stopSignal != 0) EndBySignal(g_stopSignal);
  if (state.error != 0) {
    // The log is cut: what stands in it was written whole, and nothing says it is complete.
    const std::string message =
        "peluxdiagnose: the log " + CStringUtils::WStringToString(RecordedName(outputFile)) +
        " could not be written after " + std::to_string(state.written) +
        " bytes: " + std::strerror(state.error) + "\n";
    std::fputs(message.c_str(), stderr);
    return kCutLogStatus;
  }
  ToConsole(L"Complete!\n");
  return 0;
}
