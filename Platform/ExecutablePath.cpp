// The executable's path read from the link the kernel keeps for the running process.
#include "ExecutablePath.h"

#include <climits>
#include <cstring>
#include <unistd.h>

int _NSGetExecutablePath(char* buf, uint32_t* bufsize) {
  if (bufsize == nullptr) return -1;
  char path[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path));
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof(path))) {
    *bufsize = 0;
    return -1;
  }
  path[n] = '\0';
  const uint32_t needed = static_cast<uint32_t>(n) + 1;
  if (buf == nullptr || *bufsize < needed) {
    *bufsize = needed;
    return -1;
  }
  std::memcpy(buf, path, needed);
  return 0;
}
