// sandbox-run: runs a command in a throw-away sandbox, for scripts that try installed programs
// on a Mac-shaped machine without touching this one (tools/check-install.sh).
//
//   sandbox-run [<shown folder> ...] -- <program> [<argument> ...]
//
// The shown folders are seen inside as they are (the install prefix under /tmp, say); the
// program is started by its path with its arguments, no shell between. The exit status is the
// program's, or SandboxCore.h's for a sandbox refused or a program ended by a signal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SandboxCore.h"

int main(int argc, char** argv) {
  std::vector<std::string> shown;
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) shown.push_back(argv[at]);
  if (at + 1 >= argc) {
    std::fputs("usage: sandbox-run [<shown folder> ...] -- <program> [<argument> ...]\n", stderr);
    return 2;
  }
  if (getuid() != 0) {
    std::fputs("sandbox-run must run as root: it makes a sandbox of its own.\n", stderr);
    return 1;
  }
  if (!sandboxcore::EnterSandbox("/tmp/sandbox-run.", shown)) return 1;
  execv(argv[at + 1], argv + at + 1);
  std::fprintf(stderr, "sandbox-run: cannot start %s: %s\n", argv[at + 1], std::strerror(errno));
  return 127;
}
