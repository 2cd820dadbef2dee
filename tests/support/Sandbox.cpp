#include "Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Inside the child: private mount namespace, tmpfs scratch, overlay of "/", the kernel's file
// systems bound in, chroot into the overlay.
bool EnterSandbox() {
  if (unshare(CLONE_NEWNS) != 0) return SetupFailed("unshare(CLONE_NEWNS) refused (needs root)");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return SetupFailed("making mounts private");
  char scratch[] = "/tmp/velmora-sandbox.XXXXXX";
  if (!mkdtemp(scratch)) return SetupFailed("mkdtemp");
  if (mount("sandbox", scratch, "tmpfs", 0, "mode=0755") != 0) return SetupFailed("tmpfs");
  const std::string base = scratch;
  const std::string upper = base + "/upper", work = base + "/work", root = base + "/root";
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

bool RunInSandbox(const std::function<void()>& body) {
  return RunChild(EnterSandbox, body, "sandbox");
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
