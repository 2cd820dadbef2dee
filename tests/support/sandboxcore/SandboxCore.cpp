// Entering the sandbox: the scratch folder, the mount and PID namespaces, the overlay of "/", the
// fresh /proc and /tmp, chroot, and the processes that wait outside and reap inside.
#include "SandboxCore.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sandboxcore {
namespace {

bool Refused(const char* what) {
  std::fprintf(stderr, "sandbox: %s: %s\n", what, std::strerror(errno));
  return false;
}

[[noreturn]] void Leave(int code) {
  std::fflush(nullptr);
  _exit(code);
}

// fork, after flushing the caller's streams; a process that cannot fork leaves as refused.
pid_t ForkOrLeave(const char* what) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    Refused(what);
    Leave(kSandboxRefused);
  }
  return pid;
}

// A wait status as one exit code: the code itself, or kSandboxSignalBase + the signal.
int ExitCodeOf(int status) {
  if (WIFSIGNALED(status)) return kSandboxSignalBase + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSandboxRefused;
}

// Waits for `pid`; its wait status, or -1 when it cannot be had.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// mkdir -p, each new folder with mode 0755.
bool MakeFolders(const std::string& path) {
  for (std::string::size_type end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) return true;
  }
}

// Overlays `path` inside the sandbox root with a writable layer in `scratch`, so the sandbox sees
// what the machine has there while its writes stay in the sandbox. For folders the overlay of
// "/" misses: on another mount, or under /tmp (replaced by a fresh tmpfs inside).
bool ShowFolder(const std::string& root, const std::string& scratch, const std::string& path,
                int index) {
  struct stat st;
  if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return true;  // nothing to show
  const std::string layer = scratch + "/layer" + std::to_string(index);
  const std::string upper = layer + "/upper", work = layer + "/work";
  for (const std::string& d : {layer, upper, work})
    if (mkdir(d.c_str(), 0755) != 0) return Refused("mkdir in scratch");
  const std::string target = root + path;
  if (!MakeFolders(target)) return Refused("making a shown folder inside");
  const std::string opts = "lowerdir=" + path + ",upperdir=" + upper + ",workdir=" + work;
  if (mount("overlay", target.c_str(), "overlay", 0, opts.c_str()) != 0)
    return Refused("overlay of a shown folder");
  return true;
}

// In the first child: new mount and PID namespaces (the PID namespace takes the next child), a
// tmpfs scratch on `scratch`, the overlay of "/" at <scratch>/root with the kernel's /dev and
// /sys bound in, a fresh /tmp and the shown folders. `root` is the overlay's path.
bool MakeMounts(const std::string& scratch, const std::vector<std::string>& shownFolders,
                std::string& root) {
  if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0)
    return Refused("unshare(CLONE_NEWNS | CLONE_NEWPID) refused (needs root)");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Refused("making mounts private");
  if (mount("sandbox", scratch.c_str(), "tmpfs", 0, "mode=0755") != 0) return Refused("tmpfs");
  const std::string upper = scratch + "/upper", work = scratch + "/work";
  root = scratch + "/root";
  for (const std::string& d : {upper, work, root})
    if (mkdir(d.c_str(), 0755) != 0) return Refused("mkdir in scratch");
  const std::string opts = "lowerdir=/,upperdir=" + upper + ",workdir=" + work;
  if (mount("overlay", root.c_str(), "overlay", 0, opts.c_str()) != 0)
    return Refused("overlay of /");
  for (const char* fs : {"/dev", "/sys"}) {
    const std::string target = root + fs;
    if (mount(fs, target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      return Refused("binding kernel file systems");
  }
  // The library trusts nothing on a file system mounted nosuid (the Mac mounts so what a user
  // attaches); the Mac's /dev is no such mount, so the sandbox's is not either, whatever the
  // machine's is. The overlay and the tmpfs mounts here are made without nosuid.
  struct statvfs dev;
  const std::string devPath = root + "/dev";
  if (statvfs(devPath.c_str(), &dev) == 0 && (dev.f_flag & ST_NOSUID) != 0) {
    unsigned long flags = MS_BIND | MS_REMOUNT;
    if ((dev.f_flag & ST_NODEV) != 0) flags |= MS_NODEV;
    if ((dev.f_flag & ST_NOEXEC) != 0) flags |= MS_NOEXEC;
    if ((dev.f_flag & ST_RDONLY) != 0) flags |= MS_RDONLY;
    // Best effort: where the machine has locked the flag, the sandbox still works, and only a
    // path through /dev is refused for its mount as well.
    mount(nullptr, devPath.c_str(), nullptr, flags, nullptr);
  }
  // A fresh /tmp inside, so temporary files never reach the machine's own /tmp.
  const std::string tmp = root + "/tmp";
  if (mount("sandbox-tmp", tmp.c_str(), "tmpfs", 0, "mode=1777") != 0)
    return Refused("tmpfs on /tmp");
  int index = 0;
  for (const std::string& folder : shownFolders)
    if (!ShowFolder(root, scratch, folder, index++)) return false;
  return true;
}

// pid 1 of the new PID namespace: its own /proc (mounted from inside, so that it lists this
// namespace only), chroot, then the inner process. Returns only in the inner process.
//
// pid 1 gets no signal it has no handler for from inside, and every orphan inside becomes its
// child; so it runs none of the caller's code, reaps whatever ends, and when the inner process
// ends leaves with its status, which makes the kernel kill whatever is still running inside.
void RunInit(const std::string& root) {
  if (mount("proc", (root + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
            nullptr) != 0) {
    Refused("mounting /proc");
    Leave(kSandboxRefused);
  }
  if (chroot(root.c_str()) != 0 || chdir("/") != 0) {
    Refused("chroot");
    Leave(kSandboxRefused);
  }
  // The reaper must see its children end even where the caller ignores SIGCHLD; the inner
  // process gets the caller's handling back.
  struct sigaction deflt = {}, callers = {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  sigaction(SIGCHLD, &deflt, &callers);
  const pid_t inner = ForkOrLeave("fork inside");
  if (inner == 0) {
    sigaction(SIGCHLD, &callers, nullptr);
    return;
  }
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    if (ended == inner) Leave(ExitCodeOf(status));
    if (ended < 0 && errno != EINTR) {
      Refused("waiting inside");
      Leave(kSandboxRefused);
    }
  }
}

}  // namespace

bool EnterSandbox(const std::string& scratchPrefix, const std::vector<std::string>& shownFolders) {
  // The scratch mount point is made here and removed once everything inside is gone (its mounts
  // vanish with the namespace), so no trace is left in the machine's /tmp.
  std::string scratch = scratchPrefix + "XXXXXX";
  if (!mkdtemp(&scratch[0])) return Refused("mkdtemp");
  std::fflush(nullptr);
  const pid_t outer = fork();
  if (outer < 0) {
    Refused("fork");
    rmdir(scratch.c_str());
    return false;
  }
  if (outer == 0) {
    std::string root;
    if (!MakeMounts(scratch, shownFolders, root)) Leave(kSandboxRefused);
    const pid_t init = ForkOrLeave("fork of the namespace's first process");
    if (init == 0) {
      RunInit(root);
      return true;  // the inner process
    }
    const int status = WaitFor(init);
    Leave(status < 0 ? kSandboxRefused : ExitCodeOf(status));
  }
  const int status = WaitFor(outer);
  if (rmdir(scratch.c_str()) != 0) {
    std::fprintf(stderr, "sandbox: cannot remove %s: %s\n", scratch.c_str(),
                 std::strerror(errno));
    Leave(kSandboxNotCleaned);
  }
  Leave(status < 0 ? kSandboxRefused : ExitCodeOf(status));
}

}  // namespace sandboxcore
