#include "Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Exit codes of the child that tell the parent what went wrong before the body ran.
constexpr int kBodyFailed = 1;
constexpr int kSetupFailed = 90;
constexpr int kBodyThrew = 91;

bool SetupFailed(const char* what) {
  std::fprintf(stderr, "sandbox: %s: %s\n", what, std::strerror(errno));
  return false;
}

// Overlays `path` inside the sandbox root with a writable layer in `scratch`, so the sandbox sees
// what the machine has there while its writes stay in the sandbox. Used for the project's own
// source and build folders, which the overlay of "/" misses when they lie on another mount or
// under /tmp (replaced by a fresh tmpfs inside).
bool OverlayFolder(const std::string& root, const std::string& scratch, const std::string& path,
                   int index) {
  struct stat st;
  if (path.empty() || path[0] != '/' || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return true;  // nothing to show
  const std::string layer = scratch + "/layer" + std::to_string(index);
  const std::string upper = layer + "/upper", work = layer + "/work";
  for (const std::string& d : {layer, upper, work})
    if (mkdir(d.c_str(), 0755) != 0) return SetupFailed("mkdir in scratch");
  const std::string target = root + path;
  try {
    MakeDirs(target);
  } catch (const std::exception&) {
    return SetupFailed("making a project folder inside");
  }
  const std::string opts = "lowerdir=" + path + ",upperdir=" + upper + ",workdir=" + work;
  if (mount("overlay", target.c_str(), "overlay", 0, opts.c_str()) != 0)
    return SetupFailed("overlay of a project folder");
  return true;
}

// Inside the child: private mount namespace, tmpfs scratch on the folder the parent made, overlay
// of "/", the kernel's file systems bound in, a fresh /tmp, the project's folders, chroot.
bool EnterSandbox(const std::string& scratch) {
  if (unshare(CLONE_NEWNS) != 0) return SetupFailed("unshare(CLONE_NEWNS) refused (needs root)");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return SetupFailed("making mounts private");
  if (mount("sandbox", scratch.c_str(), "tmpfs", 0, "mode=0755") != 0) return SetupFailed("tmpfs");
  const std::string upper = scratch + "/upper", work = scratch + "/work", root = scratch + "/root";
  for (const std::string& d : {upper, work, root})
    if (mkdir(d.c_str(), 0755) != 0) return SetupFailed("mkdir in scratch");
  const std::string opts = "lowerdir=/,upperdir=" + upper + ",workdir=" + work;
  if (mount("overlay", root.c_str(), "overlay", 0, opts.c_str()) != 0)
    return SetupFailed("overlay of /");
  for (const char* fs : {"/proc", "/dev", "/sys"}) {
    const std::string target = root + fs;
    if (mount(fs, target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      return SetupFailed("binding kernel file systems");
  }
  // A fresh /tmp inside, so temporary files never reach the machine's own /tmp.
  const std::string tmp = root + "/tmp";
  if (mount("sandbox-tmp", tmp.c_str(), "tmpfs", 0, "mode=1777") != 0)
    return SetupFailed("tmpfs on /tmp");
  if (!OverlayFolder(root, scratch, VELMORA_PROJECT_SOURCE_DIR, 0) ||
      !OverlayFolder(root, scratch, VELMORA_PROJECT_BINARY_DIR, 1))
    return false;
  if (chroot(root.c_str()) != 0) return SetupFailed("chroot");
  if (chdir("/") != 0) return SetupFailed("chdir");
  return true;
}

bool RunChild(const std::function<bool()>& setup, const std::function<void()>& body,
              const char* kind) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << kind << ": fork failed: " << std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    if (!setup()) _exit(kSetupFailed);
    int rc = 0;
    try {
      body();
      rc = ::testing::Test::HasFailure() ? kBodyFailed : 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: body threw: %s\n", kind, e.what());
      rc = kBodyThrew;
    } catch (...) {
      std::fprintf(stderr, "%s: body threw\n", kind);
      rc = kBodyThrew;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(rc);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << kind << ": waitpid failed: " << std::strerror(errno);
      return false;
    }
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << kind << ": child died of signal " << WTERMSIG(status);
    return false;
  }
  const int code = WEXITSTATUS(status);
  if (code == kSetupFailed) {
    ADD_FAILURE() << kind << ": the machine refused the sandbox (see the message above)";
    return false;
  }
  if (code != 0) {
    ADD_FAILURE() << kind << ": the body failed (exit " << code << ", see above)";
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SandboxTmpEntries() {
  std::vector<std::string> project;  // first component below /tmp of each project folder
  for (const std::string path : {VELMORA_PROJECT_SOURCE_DIR, VELMORA_PROJECT_BINARY_DIR}) {
    if (path.compare(0, 5, "/tmp/") == 0) project.push_back(path.substr(5, path.find('/', 5) - 5));
  }
  std::vector<std::string> names;
  if (DIR* dir = opendir("/tmp")) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (std::find(project.begin(), project.end(), name) != project.end()) continue;
      names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

std::string SandboxScratchPrefix() {
  return "/tmp/velmora-sandbox." + std::to_string(getpid()) + ".";
}

bool RunInSandbox(const std::function<void()>& body) {
  // The scratch mount point is made here and removed once the child is gone (its mounts vanish
  // with its namespace), so no trace is left in the machine's /tmp.
  std::string scratch = SandboxScratchPrefix() + "XXXXXX";
  if (!mkdtemp(&scratch[0])) {
    ADD_FAILURE() << "sandbox: mkdtemp failed: " << std::strerror(errno);
    return false;
  }
  const bool ok = RunChild([&scratch] { return EnterSandbox(scratch); }, body, "sandbox");
  if (rmdir(scratch.c_str()) != 0) {
    ADD_FAILURE() << "sandbox: cannot remove " << scratch << ": " << std::strerror(errno);
    return false;
  }
  return ok;
}

bool RunAsUnprivileged(const std::function<void()>& body, uid_t uid) {
  auto drop = [uid]() {
    if (setgroups(0, nullptr) != 0) return SetupFailed("setgroups");
    if (setgid(uid) != 0) return SetupFailed("setgid");
    if (setuid(uid) != 0) return SetupFailed("setuid");
    return true;
  };
  return RunChild(drop, body, "unprivileged");
}

void MakeDirs(const std::string& path, mode_t mode) {
  std::string cur;
  std::stringstream ss(path);
  std::string part;
  if (!path.empty() && path[0] == '/') cur = "";
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    cur += "/" + part;
    if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST)
      throw std::runtime_error("mkdir " + cur + ": " + std::strerror(errno));
  }
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
  out.close();
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void FakeCommand(const std::string& path, const std::string& script) {
  WriteFile(path, "#!/bin/sh\n" + script + "\n", 0755);
}

void MakeAppBundle(const std::string& appPath, const std::string& bundleId,
                   const std::string& shortVersion, const std::string& extraPlistXml) {
  std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "\t<key>CFBundleIdentifier</key>\n\t<string>" + bundleId + "</string>\n"
      "\t<key>CFBundleShortVersionString</key>\n\t<string>" + shortVersion + "</string>\n" +
      extraPlistXml + "</dict>\n</plist>\n";
  WriteFile(appPath + "/Contents/Info.plist", plist);
}

void SetSystemVersion(const std::string& productVersion) {
  WriteFile("/System/Library/CoreServices/SystemVersion.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "\t<key>ProductName</key>\n\t<string>macOS</string>\n"
            "\t<key>ProductVersion</key>\n\t<string>" + productVersion + "</string>\n"
            "</dict>\n</plist>\n");
}

}  // namespace testsupport
