#include "PurgonaUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "PurgonaLog.h"
#include "PurgonaRecords.h"
#include "StringUtils.h"
#include "Unzip.h"
#include "VelmoraBuildSecrets.h"

std::string g_sUninstallScriptPassword = VELMORA_UNINSTALL_SCRIPT_PASSWORD;

namespace {
const char kOsascript[] = "/usr/bin/osascript";
const char kDockutil[] = "dockutil";

// A key becomes a file name and part of the privileged command line: only [A-Za-z0-9_]+ is
// accepted, so no key can climb out of the folder or add shell syntax.
bool IsPlainKey(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Extracts one entry under the given name; absent entries are fine unless required.
bool ExtractEntry(HZIP zip, const std::string& entry, bool required, const std::string& folder, int folderFd,
                  const std::string& name) {
  int index = -1;
  ZIPENTRY ze;
  if (FindZipItem(zip, entry.c_str(), true, &index, &ze) != ZR_OK || index < 0) return !required;
  std::string path = folder + "/" + name;
  if (UnzipItem(zip, index, path.c_str()) != ZR_OK) return false;
  return fchmodat(folderFd, name.c_str(), 0700, 0) == 0;
}

// Runs osascript with the command line; the wait status, or -1 when it could not be started.
int RunPrivileged(const std::string& command) {
  std::string script = "do shell script \"" + command + "\" with administrator privileges";
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    char* const argv[] = {const_cast<char*>(kOsascript), const_cast<char*>("-e"),
                          const_cast<char*>(script.c_str()), nullptr};
    execv(kOsascript, argv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}
}  // namespace

bool CGeneralUtils::ExtractZipFileToString(const std::string& key, const std::string& folder, int folderFd) {
  if (!IsPlainKey(key)) return false;
  HZIP zip = OpenZip(g_sUninstallScriptPath.c_str(), g_sUninstallScriptPassword.c_str());
  if (zip == nullptr) return false;
  bool ok = ExtractEntry(zip, key, true, folder, folderFd, key) &&
            ExtractEntry(zip, key + ".py", false, folder, folderFd, key + ".py") &&
            ExtractEntry(zip, kDockutil, false, folder, folderFd, kDockutil);
  CloseZipU(zip);
  return ok;
}

int32_t CGeneralUtils::UninstallProduct(const std::string& key) {
  if (!IsPlainKey(key)) return -4;
  // A fresh private folder: fixed /tmp names could be planted or swapped by another user.
  char folderName[] = "/tmp/purgona.XXXXXX";
  if (mkdtemp(folderName) == nullptr) return -4;
  std::string folder = folderName;
  int folderFd = open(folderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int32_t result = -4;
  if (folderFd >= 0 && ExtractZipFileToString(key, folder, folderFd)) {
    std::string command = folder + "/" + key;
    if (!g_bPrintProgressFlag) command += " > /dev/null";
    int status = RunPrivileged(command);
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      LogInfo("run shell script successfully", 0);
      fputs("run shell script successfully.\n", stdout);
      result = 0;
    } else {
      // A script ended by a signal, or an osascript that never started, failed as well.
      LogInfo("system error", 0);
      fputs("system error!", stdout);
      result = -1;
    }
  }
  // Every run removes what it extracted, failed ones too.
  if (folderFd >= 0) {
    for (const std::string& name : {key, key + ".py", std::string(kDockutil)}) unlinkat(folderFd, name.c_str(), 0);
    close(folderFd);
  }
  rmdir(folderName);
  fflush(stdout);
  return result;
}

std::string CGeneralUtils::i2a(int32_t value) { return std::to_string(value); }

int32_t CGeneralUtils::a2i(const char* text) { return text == nullptr ? 0 : static_cast<int32_t>(atol(text)); }

std::string CGeneralUtils::w2c(const wchar_t* text) {
  if (text == nullptr) return std::string();
  return CStringUtils::WStringToString(text);
}

std::wstring CGeneralUtils::c2w(const char* text) {
  if (text == nullptr) return std::wstring();
  return CStringUtils::StringToWString(text);
}

bool CGeneralUtils::IsNumber(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool CGeneralUtils::isRoot() { return getuid() == 0; }

int32_t CGeneralUtils::IsFilePresent(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? 0 : -1;
}

int32_t CGeneralUtils::AreFilesPresent(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (IsFilePresent(path) == 0) return 0;
  }
  return -1;
}
