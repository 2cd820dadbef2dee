#include "Sandbox.h"

#include "SandboxCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Exit codes of the child that tell the parent what went wrong before the body ran.
constexpr int kBodyFailed = 1;
constexpr int kSetupFailed = sandboxcore::kSandboxRefused;
constexpr int kBodyThrew = 91;

bool SetupFailed(const char* what) {
  std::fprintf(stderr, "sandbox: %s: %s\n", what, std::strerror(errno));
  return false;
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
  // The sandbox's processes hand on the inner process's end as an exit code.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  const int signal = WIFSIGNALED(status)                         ? WTERMSIG(status)
                     : code > sandboxcore::kSandboxSignalBase ? code - sandboxcore::kSandboxSignalBase
                                                                 : 0;
  if (signal != 0) {
    ADD_FAILURE() << kind << ": child died of signal " << signal;
    return false;
  }
  if (code == sandboxcore::kSandboxNotCleaned) {
    ADD_FAILURE() << kind << ": the scratch folder stayed behind (see the message above)";
    return false;
  }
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
  const std::string prefix = SandboxScratchPrefix();
  const std::vector<std::string> shown = {VELMORA_PROJECT_SOURCE_DIR, VELMORA_PROJECT_BINARY_DIR};
  return RunChild([&] { return sandboxcore::EnterSandbox(prefix, shown); }, body, "sandbox");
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

void AddUser(const std::string& name, uid_t uid, gid_t gid, const std::string& home) {
  std::ofstream users("/etc/passwd", std::ios::app);
  users << name << ":x:" << uid << ":" << gid << "::" << home << ":/bin/sh\n";
  if (!users) throw std::runtime_error("cannot add " + name + " to the password database");
}

void LayOutMacApplications() {
  if (getgrnam("admin") == nullptr) {
    std::ofstream group("/etc/group", std::ios::app);
    group << "admin:x:" << kAdministratorsGid << ":macadmin\n";
    if (!group) throw std::runtime_error("cannot add the administrators' group to the database");
    AddUser("macadmin", kAdministratorUid, kAdministratorUid, "/Users/macadmin");
  }
  MakeDirs("/Applications");
  if (chown("/Applications", 0, kAdministratorsGid) != 0 || chmod("/Applications", 0775) != 0)
    throw std::runtime_error("cannot lay out /Applications");
}

void MakeAdministratorsBundle(const std::string& appPath, const std::string& bundleId,
                              const std::string& shortVersion, const std::string& extraPlistXml) {
  MakeAppBundle(appPath, bundleId, shortVersion, extraPlistXml);
  std::error_code error;
  if (lchown(appPath.c_str(), kAdministratorUid, kAdministratorsGid) != 0)
    throw std::runtime_error("cannot give " + appPath + " to the administrator");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(appPath, error))
    if (lchown(entry.path().c_str(), kAdministratorUid, kAdministratorsGid) != 0)
      throw std::runtime_error("cannot give " + entry.path().string() + " to the administrator");
}

void SetAccessAcl(const std::string& path, const std::string& text) {
  acl_t acl = acl_from_text(text.c_str());
  if (acl == nullptr) throw std::runtime_error("not an ACL: " + text);
  const int set = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
  acl_free(acl);
  if (set != 0) throw std::runtime_error("cannot set the ACL of " + path + ": " + std::strerror(errno));
}

void MountUsersVolume(const std::string& path) {
  MakeDirs(path);
  if (mount("users-volume", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
    throw std::runtime_error("cannot mount a volume at " + path + ": " + std::strerror(errno));
}

void MountSmallTmp(const std::string& size) {
  std::vector<std::string> project;  // each project folder's first component below /tmp
  for (const std::string path : {VELMORA_PROJECT_SOURCE_DIR, VELMORA_PROJECT_BINARY_DIR}) {
    if (path.compare(0, 5, "/tmp/") != 0) continue;
    const std::string top = path.substr(0, path.find('/', 5));
    if (std::find(project.begin(), project.end(), top) == project.end()) project.push_back(top);
  }
  // Held outside /tmp while the new file system covers it, then bound back at their names.
  std::vector<std::string> held;
  for (size_t i = 0; i < project.size(); ++i) {
    held.push_back("/var/velmora-held-tmp." + std::to_string(i));
    MakeDirs(held.back());
    if (mount(project[i].c_str(), held.back().c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      throw std::runtime_error("cannot hold " + project[i] + ": " + std::strerror(errno));
  }
  const std::string options = "size=" + size + ",mode=1777";
  if (mount("small-tmp", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    throw std::runtime_error(std::string("cannot mount a small /tmp: ") + std::strerror(errno));
  for (size_t i = 0; i < project.size(); ++i) {
    if (mkdir(project[i].c_str(), 0755) != 0 ||
        mount(held[i].c_str(), project[i].c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        umount2(held[i].c_str(), MNT_DETACH) != 0)
      throw std::runtime_error("cannot put " + project[i] + " back: " + std::strerror(errno));
  }
}

void SetSystemVersion(const std::string& productVersion) {
  WriteFile("/System/Library/CoreServices/SystemVersion.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "\t<key>ProductName</key>\n\t<string>macOS</string>\n"
            "\t<key>ProductVersion</key>\n\t<string>" + productVersion + "</string>\n"
            "</dict>\n</plist>\n");
}

}  // namespace testsupport
