// Shared pieces of the fuzz harnesses and their start-up.
#include "FuzzSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>

#include "ErrorInfo.h"
#include "PeluxTypes.h"
#include "StringUtils.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// Empties and removes the private folder (harnesses may leave folders of their own in it).
void RemovePrivateFolder() {
  if (Folder().empty()) return;
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/rm", "rm", "-rf", "--", Folder().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) waitpid(child, nullptr, 0);
}

}  // namespace

// Runs once before the first input: a fixed time zone and a UTF-8 locale, as the hosts and the
// tests set them (the library sets neither); standard output silenced, since some coders print
// their progress there; one private folder for temporary files.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC0", 1);
  tzset();
  std::setlocale(LC_ALL, "C.UTF-8");
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    dup2(devnull, STDOUT_FILENO);
    close(devnull);
  }
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz.XXXXXX";
  if (mkdtemp(&folder[0]) != nullptr) {
    Folder() = folder;
    atexit(RemovePrivateFolder);
  }
  return 0;
}

namespace fuzzsupport {

std::wstring WideText(const uint8_t* data, size_t size) {
  typeByteStream bytes(data, static_cast<int32_t>(size));
  std::wstring text;
  CStringUtils::ReadFileBufferIntoString(bytes, text);
  return text;
}

std::wstring WideText(const std::string& bytes) {
  return WideText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::string> ArgumentLine(const uint8_t* data, size_t size, size_t count,
                                      std::string& rest) {
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t eol = all.find('\n');
  std::string line = all.substr(0, eol);
  rest = eol == std::string::npos ? std::string() : all.substr(eol + 1);
  std::vector<std::string> args;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    args.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  while (args.size() < count) args.emplace_back();
  return args;
}

std::vector<std::string> Fields(const uint8_t* data, size_t size, size_t count) {
  std::string all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() + 1 < count) {
    size_t eol = all.find('\n', start);
    if (eol == std::string::npos) break;
    fields.push_back(all.substr(start, eol - start));
    start = eol + 1;
  }
  fields.push_back(start <= all.size() ? all.substr(start) : std::string());
  while (fields.size() < count) fields.emplace_back();
  return fields;
}

const std::string& PrivateFolder() { return Folder(); }

TempFile::TempFile(const uint8_t* data, size_t size, const char* suffix) : ok_(false) {
  const std::string folder = Folder().empty() ? std::string("/tmp") : Folder();
  path_ = folder + "/input.XXXXXX" + suffix;
  int fd = mkostemps(&path_[0], static_cast<int>(std::string(suffix).size()), O_CLOEXEC);
  if (fd < 0) {
    path_.clear();
    return;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ok_ = done == size && close(fd) == 0;
  if (done != size) close(fd);
}

TempFile::~TempFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

void EndInput() { CErrorInfo::clear(); }

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace fuzzsupport
