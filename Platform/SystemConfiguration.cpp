// Stand-in for the console-user query: the owner of /dev/console.
#include "SystemConfiguration.h"

#include <pwd.h>
#include <sys/stat.h>
#include <vector>

CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef, uid_t* uid, gid_t* gid) {
  struct stat st;
  if (stat("/dev/console", &st) != 0) return nullptr;
  if (st.st_uid == 0) {
    if (uid != nullptr) *uid = 0;
    if (gid != nullptr) *gid = 0;
    return CFStringCreateWithCString(kCFAllocatorDefault, "loginwindow", kCFStringEncodingUTF8);
  }
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr)
    return nullptr;
  CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, found->pw_name, kCFStringEncodingUTF8);
  if (name == nullptr) return nullptr;
  if (uid != nullptr) *uid = found->pw_uid;
  if (gid != nullptr) *gid = found->pw_gid;
  return name;
}
