// peluxdiagnose's routines: what goes into the support log, and how.
#include "Diagnose.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>

#include "FileUtils.h"
#include "PeluxTypes.h"
#include "ProcessUtils.h"
#include "ProductTools.h"
#include "StringUtils.h"

FILE* g_pLogFile = nullptr;
bool g_bDetailed = false;

namespace {

const wchar_t kDefaultHarness[] = L"./q6test";
const wchar_t kDefaultHarnessName[] = L"q6test";
const wchar_t kDefaultOutputFile[] = L"peluxdiagnose.log";
const wchar_t kDetailedOption[] = L"--detailed";
const wchar_t kHarnessOption[] = L"--testing-harness=";
const wchar_t kOutputFileOption[] = L"--output-file=";
// The exit status when an existing log file is refused (the README lists the statuses; the
// usage stays the three options).
const int kLogRefusedStatus = 2;

// Console and log text is written narrow (UTF-8).
void ToConsole(const std::wstring& text) {
  const std::string narrow = CStringUtils::WStringToString(text);
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
}

void ToLog(const std::wstring& text) {
  if (g_pLogFile == nullptr) return;
  const std::string narrow = CStringUtils::WStringToString(text);
  std::fwrite(narrow.data(), 1, narrow.size(), g_pLogFile);
}

void ToBoth(const std::wstring& text) {
  ToConsole(text);
  ToLog(text);
}

bool Contains(const std::wstring& text, const wchar_t* piece) {
  return text.find(piece) != std::wstring::npos;
}

// The log goes to support staff: variables that hold credentials are recorded by name only.
// CRED also covers CREDENTIAL; PWD masks the working folder's variables too, a small loss
// beside MYSQL_PWD and its kind.
bool IsSecretName(const std::wstring& name) {
  std::wstring upper = name;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  for (const wchar_t* word : {L"PASS", L"PWD", L"SECRET", L"TOKEN", L"KEY", L"CRED", L"AUTH"}) {
    if (Contains(upper, word)) return true;
  }
  return false;
}

// env's output with every secret variable written as NAME=***. env prints this process's own
// environment, so a secret variable's whole "NAME=value\n" is known and masked whole even when
// its value runs over several lines (a private key); any other line whose name part looks
// secret is masked too.
std::wstring MaskSecrets(const std::wstring& output) {
  std::vector<std::wstring> secretEntries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::wstring text = CStringUtils::StringToWString(*entry);
    const size_t equals = text.find(L'=');
    if (equals != std::wstring::npos && IsSecretName(text.substr(0, equals)))
      secretEntries.push_back(text + L"\n");
  }
  // The longest first, should one entry begin another.
  std::sort(secretEntries.begin(), secretEntries.end(),
            [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });

  std::wstring masked;
  size_t position = 0;
  while (position < output.size()) {
    bool matched = false;
    for (const std::wstring& entry : secretEntries) {
      if (output.compare(position, entry.size(), entry) == 0) {
        masked += entry.substr(0, entry.find(L'=')) + L"=***\n";
        position += entry.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const size_t newline = output.find(L'\n', position);
    const size_t end = newline == std::wstring::npos ? output.size() : newline + 1;
    const std::wstring line = output.substr(position, end - position);
    const size_t equals = line.find(L'=');
    if (equals != std::wstring::npos && IsSecretName(line.substr(0, equals))) {
      masked += line.substr(0, equals) + L"=***";
      if (newline != std::wstring::npos) masked += L'\n';
    } else {
      masked += line;
    }
    position = end;
  }
  return masked;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

bool IsSchemeCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'+' || c == L'-' || c == L'.';
}

// The text with the password of every "scheme://user:password@" written as ***: a proxy's or a
// database's address carries one in a variable of any name. The user part (possibly empty) ends
// at the first ':' with no '/', '@' or white space before it; the password runs to the last '@'
// before the next white space or the next "://", so a password holding an '@' or a '/' is
// masked whole, several addresses in one value each, and a value of several lines line by
// line. Text after a port that holds an '@' is masked too: more masked, never less.
std::wstring MaskAddressPasswords(const std::wstring& text) {
  static const wchar_t kSeparator[] = L"://";
  std::wstring masked;
  size_t copied = 0;
  size_t at = 0;
  while ((at = text.find(kSeparator, at)) != std::wstring::npos) {
    const size_t user = at + 3;
    at = user;
    if (user == 3 || !IsSchemeCharacter(text[user - 4])) continue;
    size_t colon = user;
    while (colon < text.size() && !IsSpace(text[colon]) && text[colon] != L':' &&
           text[colon] != L'/' && text[colon] != L'@')
      ++colon;
    if (colon >= text.size() || text[colon] != L':') continue;
    size_t limit = colon + 1;
    while (limit < text.size() && !IsSpace(text[limit]) &&
           text.compare(limit, 3, kSeparator) != 0)
      ++limit;
    const size_t sign = text.rfind(L'@', limit - 1);
    if (sign == std::wstring::npos || sign <= colon) continue;
    masked.append(text, copied, colon + 1 - copied);
    masked += L"***";
    copied = sign;
    at = sign;
  }
  masked.append(text, copied, std::wstring::npos);
  return masked;
}

// Why an existing file at the log's name may not take the log, or empty when it may. The log
// holds the environment: it must stay the caller's own regular file of one name that no one
// else may read or write. Another user can leave a file of their own, a link, a pipe or a
// second name of a root-only file in a folder they may write, where root runs the program.
std::string LogRefusal(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a link";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != ::geteuid()) return "belongs to uid " + std::to_string(st.st_uid);
  if (st.st_nlink != 1) return "has " + std::to_string(st.st_nlink) + " names (hard links)";
  if ((st.st_mode & 077) != 0) return "may be read or written by group or others";
  return std::string();
}

// Opens the log emptied for writing: a new file is made owner-only, exclusively and never
// through a link; an existing one is taken only when LogRefusal finds nothing, on the name
// looked at and again on the descriptor opened (without waiting on a pipe), which must be the
// same file. Null with `refusal` set for a refused file, or with it empty when opening failed.
FILE* OpenOwnerOnlyLog(const std::string& path, std::string& refusal) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (descriptor < 0) {
    struct stat named;
    if (errno != EEXIST || ::lstat(path.c_str(), &named) != 0) return nullptr;
    refusal = LogRefusal(named);
    if (!refusal.empty()) return nullptr;
    descriptor = ::open(path.c_str(), flags | O_NONBLOCK);
    if (descriptor < 0) {
      if (errno == ELOOP || errno == ENXIO) refusal = "was replaced while it was opened";
      return nullptr;
    }
    struct stat opened;
    if (::fstat(descriptor, &opened) != 0) {
      ::close(descriptor);
      return nullptr;
    }
    refusal = LogRefusal(opened);
    if (refusal.empty() && (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino))
      refusal = "was replaced while it was opened";
    if (!refusal.empty() || ::ftruncate(descriptor, 0) != 0 ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(descriptor);
      return nullptr;
    }
  }
  FILE* log = ::fdopen(descriptor, "w");
  if (log == nullptr) ::close(descriptor);
  return log;
}

// Where a recorded file comes from: a file of the current folder, which another user may have
// put there, is taken only with one name.
enum class Origin { System, CurrentFolder };

void Record(const std::wstring& path, Origin origin) {
  ToConsole(L"Saving file " + path + L"\n");
  ToLog(L"File " + path + L"\n");
  std::wstring text;
  // The reader takes regular files only, never through a link: a "Q6_" name in the current
  // folder may be a link or a pipe planted by another user, or a second name of a file only
  // root may read. Logs and system files are recorded within the general cap, not a product
  // text file's.
  const int32_t read =
      origin == Origin::CurrentFolder
          ? CFileUtils::ReadFromTextFileOfOneName(path, text)
          : CFileUtils::ReadFromTextFileWithin(path, text, CFileUtils::kMaxReadSize);
  if (read < 0) {
    ToBoth(L"Failed to read file\n");
  } else {
    ToLog(L"***Korvan BEGIN_FILE***\n");
    if (AppendLog(text) != 0) {
      ToBoth(L"Error appending file to log\n");
    } else {
      ToLog(L"\n***Korvane END_FILE***\n");
    }
  }
  ToLog(L"\n");
}

// A run that could not start the program (exit status 127) is a failure, never a result.
bool Ran(int result, int exitCode) {
  return result >= 0 && exitCode != Pelux::tools::kNotStartedStatus;
}

bool IsCollectedLog(const std::wstring& name) {
  return name.compare(0, 3, L"Q6_") == 0 && Contains(name, L".log");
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
  // Command output may hold NUL characters; they carry nothing a reader of the log needs.
  std::wstring plain;
  plain.reserve(text.size());
  for (wchar_t c : text) {
    if (c != L'\0') plain += c;
  }
  const std::string narrow = CStringUtils::WStringToString(plain);
  if (narrow.empty() && !plain.empty()) return -1;  // no narrow form: nothing would be written
  if (std::fwrite(narrow.data(), 1, narrow.size(), g_pLogFile) != narrow.size()) return -1;
  // Buffered writes fail only when flushed: the end marker must follow a complete append.
  if (std::fflush(g_pLogFile) != 0) return -1;
  return 0;
}

void RecordFile(const std::wstring& path) { Record(path, Origin::System); }

void RecordCollectedFile(const std::wstring& name) { Record(name, Origin::CurrentFolder); }

void RecordDirList(const std::wstring& path) {
  ToConsole(L"Saving folder list for " + path + L"\n");
  ToLog(L"Folder list for " + path + L"\n");
  std::vector<std::wstring> names;
  if (CFileUtils::GetDirectoryList(path, names) < 0) {
    ToBoth(L"Failed to list folder\n");
  } else {
    for (const std::wstring& name : names) ToLog(L"\t" + name + L"\n");
  }
  ToLog(L"\n");
}

int ExecuteToText(const std::wstring& command, const std::vector<std::wstring>& args,
                  int& exitCode, std::wstring* out, std::wstring* err, std::wstring* in) {
  return CProcessUtils::ExecuteSafeToText(command, args, exitCode, out, err, in);
}

void LogFiles() {
  ToBoth(L"Collecting system files...\n");
  RecordFile(L"/etc/issue");
  RecordFile(L"/proc/version");
  if (g_bDetailed) RecordFile(L"/etc/fstab");
}

void LogDirectories() {
  ToBoth(L"Collecting key directories...\n");
  for (const wchar_t* folder : {L"/opt", L"/etc", L"/bin"}) RecordDirList(folder);
  if (!g_bDetailed) return;
  for (const wchar_t* folder : {L"/usr/local", L"/usr/local/bin", L"/usr/local/sbin", L"/lib",
                                L"/usr/bin", L"/usr/sbin", L"/var/lib", L"/var/db"})
    RecordDirList(folder);
}

void LogRuntime() {
  ToBoth(L"Collecting runtime information...\n");
  ToBoth(L"Environment variables\n");
  std::wstring output;
  int exitCode = 0;
  const int result = ExecuteToText(L"/usr/bin/env", {}, exitCode, &output, &output, nullptr);
  if (!Ran(result, exitCode)) {
    ToBoth(L"\tError querying environment\n");
    return;
  }
  AppendLog(MaskAddressPasswords(MaskSecrets(output)));
  ToLog(L"\n");
}

void LogQ6Tests(const std::wstring& harness, bool defaultHarness) {
  ToBoth(L"Running Q6 tests...\n");
  std::wstring program = harness;
  bool runnable = true;
  if (defaultHarness && ::geteuid() == 0) {
    // Root runs the default harness of the current folder only when nobody else can swap it:
    // whoever may write to the folder could replace the file between any check and the exec.
    std::wstring folder;
    runnable = CFileUtils::GetWorkingDirectory(folder) == 0;
    if (runnable) {
      if (folder.empty() || folder.back() != L'/') folder += L'/';
      program = folder + kDefaultHarnessName;
      runnable = Pelux::tools::IsRootOnlyFolderChain(program);
    }
  }
  std::wstring output;
  int exitCode = 0;
  if (runnable) {
    const int result = ExecuteToText(program, {}, exitCode, &output, &output, nullptr);
    runnable = Ran(result, exitCode);
  }
  if (!runnable) {
    ToBoth(L"\tTesting harness not found\n");
  } else {
    AppendLog(output);
  }

  ToConsole(L"Log files...\n");
  std::vector<std::wstring> names;
  if (CFileUtils::GetDirectoryList(L".", names) < 0) {
    ToBoth(L"Failed to collect log files\n");
    return;
  }
  for (const std::wstring& name : names) {
    if (IsCollectedLog(name)) RecordCollectedFile(name);
  }
}

void LogProgramInfo(const std::wstring& program, const std::wstring& argument) {
  ToBoth(L"Information for " + program + L"\n");
  std::wstring output;
  int exitCode = 0;
  const int result = ExecuteToText(program, {argument}, exitCode, &output, &output, nullptr);
  if (Ran(result, exitCode)) {
    ToLog(L"Return code: " + std::to_wstring(exitCode) + L", output:\n");
    AppendLog(output);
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

int DiagnoseMain(int argc, char* argv[]) {
  std::wstring outputFile = kDefaultOutputFile;
  std::wstring harness = kDefaultHarness;
  bool defaultHarness = true;

  // Each argument is used whole: a path cut short would name another file or program. An
  // option's text may stand anywhere in an argument, and what follows it is taken from the
  // option's length on, as the program always has.
  for (int i = 1; i < argc; ++i) {
    const std::wstring text = CStringUtils::StringToWString(argv[i] != nullptr ? argv[i] : "");
    if (Contains(text, kDetailedOption)) {
      g_bDetailed = true;
    } else if (Contains(text, kHarnessOption)) {
      harness = text.substr(std::wcslen(kHarnessOption));
      defaultHarness = false;
    } else if (Contains(text, kOutputFileOption)) {
      outputFile = text.substr(std::wcslen(kOutputFileOption));
    } else {
      ToConsole(L"Unknown option: " + text + L"\n");
      Usage(argv[0]);
      return 1;
    }
  }

  // The log collects the environment: owner-only, and never through a link, a device or a
  // second name of another file left at the name.
  const std::string logPath = CStringUtils::WStringToString(outputFile);
  std::string refusal;
  g_pLogFile = OpenOwnerOnlyLog(logPath, refusal);
  if (g_pLogFile == nullptr) {
    ToConsole(L"Failed to open log file\n");
    if (!refusal.empty()) {
      const std::string message = "peluxdiagnose: the log file " + logPath + " " + refusal +
                                  ": nothing was written to it\n";
      std::fputs(message.c_str(), stderr);
      return kLogRefusedStatus;
    }
    ToConsole(L"Complete!\n");
    return 0;
  }

  typeTime started;
  started.getCurrentTime();
  ToBoth(L"Korvane Q6 Pelux Diagnose Utility\n");
  ToBoth(L"Test started: " + started.toString() + L"\n\n");

  LogFiles();
  ToBoth(L"\n");
  LogDirectories();
  ToBoth(L"\n");
  LogRuntime();
  ToBoth(L"\n");
  LogQ6Tests(harness, defaultHarness);
  ToBoth(L"\n");

  std::fclose(g_pLogFile);
  g_pLogFile = nullptr;
  ToConsole(L"Complete!\n");
  return 0;
}
