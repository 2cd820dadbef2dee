// The user's home folder and property-list files of the user domain.
#include "UserDomain.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velplatform {

namespace {

// Creates each missing folder of `folder`; 0 or an errno value.
int MakeFolders(const std::string& folder) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int WriteAll(int fd, const UInt8* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes += n;
    length -= (size_t)n;
  }
  return 0;
}

}  // namespace

std::string UserHomeFolder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return std::string();
  return found->pw_dir;
}

CFPropertyListRef ReadPropertyListFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::vector<UInt8> bytes;
  UInt8 chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return nullptr;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  close(fd);
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes.data(), (CFIndex)bytes.size());
  if (data == nullptr) return nullptr;
  CFStringRef error = nullptr;
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable, &error);
  CFRelease(data);
  if (error != nullptr) {
    CFRelease(error);
    CFRelease(list);
    return nullptr;
  }
  return list;
}

int WritePropertyListFile(const std::string& path, CFPropertyListRef list) {
  size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos || slash + 1 == path.size()) return EINVAL;
  if (slash > 0) {
    int rc = MakeFolders(path.substr(0, slash));
    if (rc != 0) return rc;
  }
  CFDataRef xml = CFPropertyListCreateXMLData(kCFAllocatorDefault, list);
  if (xml == nullptr) return EINVAL;

  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    int rc = errno;
    CFRelease(xml);
    return rc;
  }
  int rc = WriteAll(fd, CFDataGetBytePtr(xml), (size_t)CFDataGetLength(xml));
  CFRelease(xml);
  // The replacement keeps the mode of the file it replaces.
  struct stat st;
  mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (rc == 0 && fchmod(fd, mode) != 0) rc = errno;
  if (close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && rename(name.data(), path.c_str()) != 0) rc = errno;
  if (rc != 0) unlink(name.data());
  return rc;
}

}  // namespace velplatform
