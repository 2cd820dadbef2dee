// The user's home folder and property-list files of the user domain.
#include "UserDomain.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileUtils.h"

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
  // The calling user's own domain: a link the user put there is the user's choice.
  std::string bytes;
  if (CFileUtils::ReadRegularFile(path, LinkPolicy::FollowLast, bytes, CFileUtils::kMaxPropertyListSize) != 0)
    return nullptr;
  return PropertyListFromBytes(bytes);
}

CFPropertyListRef PropertyListFromBytes(const std::string& bytes) {
  CFDataRef data =
      CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()), (CFIndex)bytes.size());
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

  // A new file beside the old one, given its owner and mode, renamed over it; a link at the
  // path is refused.
  int rc = CFileUtils::ReplaceFile(path, CFDataGetBytePtr(xml), (size_t)CFDataGetLength(xml));
  CFRelease(xml);
  return rc;
}

}  // namespace velplatform
