// The archive makers' files: sources read as the library reads them, the archive written
// through a new file of its own that a signal ending the run removes.
#include "ToolFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <ioapi.h>

#include "ProcessUtils.h"
#include "StringUtils.h"

namespace toolfiles {

void CommandLineFault(const char* program, const char* fault, const std::string& word) {
  std::string line = fault;
  const size_t at = line.find("%s");
  if (at != std::string::npos) line.replace(at, 2, CStringUtils::Escaped(word));
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

bool ReadCommandLine(const char* program, int argc, char** argv, std::vector<ToolOption>& options,
                     std::vector<std::string>& operands) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.empty() || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    ToolOption* found = nullptr;
    for (ToolOption& option : options)
      if (name == option.name) found = &option;
    if (found == nullptr) {
      CommandLineFault(program, "unknown option '%s'", word);
      return false;
    }
    if (found->given) {
      CommandLineFault(program, "option '%s' is given twice", name);
      return false;
    }
    found->given = true;
    if (!found->valued) {
      if (equals == std::string::npos) continue;
      CommandLineFault(program, "option '%s' takes no value", name);
      return false;
    }
    if (equals != std::string::npos) {
      found->value = word.substr(equals + 1);
    } else if (i + 1 < argc && argv[i + 1][0] != '-') {
      found->value = argv[++i];
    } else if (i + 1 < argc) {
      // The next word is no value: an option mistyped or a value forgotten would be taken as one.
      CommandLineFault(program,
                       ("option '" + name + "' requires a value, not '%s' (a value that begins "
                        "with \"-\" follows \"=\")").c_str(),
                       argv[i + 1]);
      return false;
    } else {
      CommandLineFault(program, "option '%s' requires a value", name);
      return false;
    }
    if (found->value.empty()) {
      CommandLineFault(program, "option '%s' requires a value", name);
      return false;
    }
  }
  for (; i < argc; ++i) operands.push_back(argv[i]);
  return true;
}

zip_fileinfo EntryInfo(time_t when) {
  zip_fileinfo info;
  std::memset(&info, 0, sizeof info);
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return info;
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return info;
}

namespace {

// What stands at `path` when it was not taken as a regular file, for the message only (the file
// read is never looked up by name again): a link at the name is looked at itself as root, and
// followed otherwise, as the read was.
std::string notRegularFile(const std::string& path, bool asRoot) {
  struct stat st;
  if ((asRoot ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) != 0)
    return "is not a regular file";
  if (S_ISDIR(st.st_mode)) return "is a folder, not a regular file";
  if (S_ISFIFO(st.st_mode)) return "is a pipe (FIFO), not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a regular file";
  if (S_ISSOCK(st.st_mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// ---- removal of the new file when a signal ends the run ----
// The handler may only use what is safe in a signal handler: the folder's descriptor and the
// new file's name are kept ready in these, set and cleared only while the signals are held.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t g_armed = 0;
int g_folder = -1;
char g_tempName[NAME_MAX + 1];

void RemoveAndEnd(int signal) {
  if (g_armed) ::unlinkat(g_folder, g_tempName, 0);
  g_armed = 0;
  // Ended by the signal itself, as the run would have been: it is held until the handler
  // returns, and then takes its default action.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// Installs the handler for each ending signal the run was not told to ignore (nohup's SIGHUP
// stays ignored).
void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveAndEnd;
  action.sa_mask = EndingSignalSet();
  for (int signal : kEndingSignals) CProcessUtils::CatchUnlessIgnored(signal, action);
}

// Holds the ending signals for one scope: a signal then comes after the step, never inside it.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = EndingSignalSet();
    ::sigprocmask(SIG_BLOCK, &set, &m_before);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &m_before, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t m_before;
};

// The zip writer's "open" hands back the stream it was given: the archive is written through
// the new file's own descriptor, never by opening a name again.
voidpf ZCALLBACK openGivenStream(voidpf opaque, const void*, int) { return opaque; }

}  // namespace

std::string ReadSource(const std::string& path, bool asRoot, std::string& content,
                       struct stat& status) {
  int error;
  std::string refusal;
  if (asRoot) {
    // Root's rule judges an absolute path; a relative one is judged from the current folder.
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
      char here[PATH_MAX];
      if (::getcwd(here, sizeof here) == nullptr)
        return std::string("the current folder cannot be named: ") + std::strerror(errno);
      absolute = std::string(here) + (here[1] == '\0' ? "" : "/") + path;
    }
    error = CFileUtils::ReadRegularFileRootTrusts(absolute, content, CFileUtils::kMaxReadSize,
                                                  refusal, &status);
  } else {
    const int descriptor =
        CFileUtils::OpenRegularFile(path, O_RDONLY, LinkPolicy::FollowLast, &status);
    error = descriptor < 0 ? errno
                           : CFileUtils::ReadOpenFile(descriptor, status, content,
                                                      CFileUtils::kMaxReadSize);
  }
  if (error == 0) return std::string();
  if (!refusal.empty()) return "not trusted by root: " + refusal;
  if (error == EINVAL) return notRegularFile(path, asRoot);
  if (error == EFBIG)
    return "holds more than " + std::to_string(CFileUtils::kMaxReadSize >> 20) + " MiB";
  return std::strerror(error);
}

bool ReadSources(const char* program, const std::vector<std::string>& sources,
                 std::vector<std::string>& contents, std::vector<time_t>& times) {
  const bool asRoot = ::geteuid() == 0;
  contents.assign(sources.size(), std::string());
  times.assign(sources.size(), 0);
  for (size_t i = 0; i < sources.size(); ++i) {
    struct stat status;
    const std::string refusal = ReadSource(sources[i], asRoot, contents[i], status);
    if (!refusal.empty()) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", program, sources[i].c_str(),
                   refusal.c_str());
      return false;
    }
    times[i] = status.st_mtime;
  }
  return true;
}

std::string WriteFault() {
  return errno != 0 ? std::strerror(errno) : "the zip writer failed";
}

ArchiveOutput::ArchiveOutput(const char* program, const std::string& archive)
    : m_program(program), m_archive(archive) {
  const std::string::size_type slash = archive.rfind('/');
  m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : archive.substr(0, slash);
  m_fileName = slash == std::string::npos ? archive : archive.substr(slash + 1);
  if (m_fileName == "." || m_fileName == "..") m_fileName.clear();
}

ArchiveOutput::~ArchiveOutput() {
  Abandon();
  if (m_folderDescriptor >= 0) ::close(m_folderDescriptor);
}

bool ArchiveOutput::Begin() {
  if (m_fileName.empty()) {
    std::fprintf(stderr, "%s: %s names no file\n", m_program, m_archive.c_str());
    return false;
  }
  // As root the folder is reached as root's logs are: no link another user owns or could
  // replace on the way, so that a user's link cannot send root's archive into a folder of
  // root's. Any other user follows links on the way, as the system does.
  std::string refusal;
  m_folderDescriptor =
      ::geteuid() == 0
          ? CFileUtils::OpenFolderOfTrustedLinks(m_folder == "." ? std::string() : m_folder,
                                                 false, &refusal)
          : ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_folderDescriptor < 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", m_program, m_archive.c_str(),
                 refusal.empty() ? (m_folder + ": " + std::strerror(errno)).c_str()
                                 : refusal.c_str());
    return false;
  }
  // The archive becomes this run's new file, with the mode a new file of it gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat keep = {};
  keep.st_uid = ::geteuid();
  keep.st_gid = ::getegid();
  keep.st_mode = S_IFREG | (0666 & ~mask);
  InstallHandlers();
  int result;
  {
    SignalsHeld held;
    result = m_replacement.Begin(m_folderDescriptor, m_fileName, keep, EntryAtName::Replace);
    if (result == 0 && m_replacement.TempName().size() < sizeof g_tempName) {
      std::memcpy(g_tempName, m_replacement.TempName().c_str(),
                  m_replacement.TempName().size() + 1);
      g_folder = m_folderDescriptor;
      g_armed = 1;
    }
  }
  if (result != 0) {
    std::fprintf(stderr, "%s: cannot write %s: no new file can be made beside it: %s\n",
                 m_program, m_archive.c_str(), std::strerror(result));
    return false;
  }
  return true;
}

zipFile ArchiveOutput::OpenZip() {
  const int copy = ::fcntl(Descriptor(), F_DUPFD_CLOEXEC, 0);
  FILE* stream = copy < 0 ? nullptr : ::fdopen(copy, "w+b");
  if (stream == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", m_program, m_archive.c_str(),
                 std::strerror(errno));
    if (copy >= 0) ::close(copy);
    return nullptr;
  }
  zlib_filefunc64_def io;
  fill_fopen64_filefunc(&io);
  io.zopen64_file = openGivenStream;
  io.opaque = stream;
  // A writer that fails to start has closed the stream it was given.
  zipFile zip = zipOpen2_64(m_archive.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (zip == nullptr) std::fprintf(stderr, "%s: cannot write %s\n", m_program, m_archive.c_str());
  return zip;
}

bool ArchiveOutput::CloseZip(zipFile zip, bool faultNamed) {
  errno = 0;
  if (zipClose(zip, nullptr) == ZIP_OK) return true;
  if (faultNamed) return false;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", m_program, m_archive.c_str(),
               WriteFault().c_str());
  return false;
}

bool ArchiveOutput::Commit() {
  int result;
  {
    SignalsHeld held;
    result = m_replacement.Commit();
    g_armed = 0;
  }
  if (result == 0) return true;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", m_program, m_archive.c_str(),
               std::strerror(result));
  return false;
}

void ArchiveOutput::Abandon() {
  SignalsHeld held;
  m_replacement.Abort();
  g_armed = 0;
}

}  // namespace toolfiles
