// Reading the kernel's small text files (/sys, /proc) for the platform stand-ins.
#include "SystemFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileUtils.h"

namespace velplatform {

bool ReadSystemFile(const std::string& path, std::string& text, size_t limit) {
  // A regular file only, opened non-blocking, so that a FIFO put in a file's place cannot hold
  // the open. The kernel's files state no true size, so the text is cut at `limit` rather than
  // refused for its size as the whole-file readers do. They lie in the kernel's own trees, which
  // only root may change, where links are part of the layout.
  const int fd = CFileUtils::OpenRegularFile(path, O_RDONLY, LinkPolicy::FollowLast);
  if (fd < 0) return false;
  std::string content;
  char chunk[4096];
  bool ok = true;
  while (content.size() < limit) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    content.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  if (!ok) return false;
  if (content.size() > limit) content.resize(limit);
  text.swap(content);
  return true;
}

std::string TrimTrailingSpace(const std::string& text) {
  const std::string::size_type end = text.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool ParseDecimal(const std::string& text, uint64_t& value) {
  std::string::size_type end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end == 0) return false;
  uint64_t result = 0;
  for (std::string::size_type i = 0; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

bool PathOfDescriptor(int descriptor, std::string& path) {
  // The kernel's link for the descriptor names the file as it was opened, followed by every
  // rename since; a file with no name left is shown with " (deleted)" after its last one.
  struct stat st;
  if (descriptor < 0 || fstat(descriptor, &st) != 0 || st.st_nlink == 0) return false;
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  char target[4096];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/') return false;
  path.assign(target, static_cast<size_t>(length));
  return true;
}

}  // namespace velplatform
