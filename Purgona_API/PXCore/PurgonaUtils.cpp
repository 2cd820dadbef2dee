// CGeneralUtils of the uninstaller: the uninstall-script runner, the text conversions and small
// tests and the exclusion-list rules.
#include "PurgonaUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Logger.h"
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

// ---- exclusion list ----

namespace {
bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Whether `text` begins with `prefix` exactly (an empty prefix begins every text).
bool BeginsWith(const std::wstring& text, const std::wstring& prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

std::string CGeneralUtils::Trim(std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsSpace(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsSpace(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
  return text;
}

std::string CGeneralUtils::PX_StringClean(std::string text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (!IsSpace(c)) clean += c;
  }
  return clean;
}

bool CGeneralUtils::GetProductInfoFromLine(std::string line, CAvProduct& rule) {
  std::vector<std::wstring> fields;
  size_t position = 0;
  for (;;) {
    size_t open = line.find('{', position);
    if (open == std::string::npos) break;
    size_t close = line.find('}', open);
    if (close == std::string::npos) break;
    // A field may hold a "{" of its own: a{b} in {a{b} is one field.
    fields.push_back(c2w(PX_StringClean(line.substr(open + 1, close - open - 1)).c_str()));
    position = close;
  }
  if (fields.size() != 3) return false;
  rule.m_vendorNames.push_back(fields[0]);
  rule.m_productNames.push_back(fields[1]);
  rule.m_version = fields[2];
  return true;
}

bool CGeneralUtils::IsCleanedStringInVectorEx(const std::vector<std::wstring>& names, std::string pattern,
                                              bool substring) {
  const std::string cleanPattern = PX_StringClean(pattern);
  for (const std::wstring& name : names) {
    const std::string cleanName = PX_StringClean(w2c(name.c_str()));
    if (substring ? cleanName.find(cleanPattern) != std::string::npos : cleanName == cleanPattern) return true;
  }
  return false;
}

bool CGeneralUtils::IsProductIncludedInExclusionList(const std::vector<CAvProduct>& rules,
                                                     const CAvProduct& product) {
  for (const CAvProduct& rule : rules) {
    if (rule.m_vendorNames.empty() || rule.m_productNames.empty()) continue;
    if (IsCleanedStringInVectorEx(product.m_vendorNames, w2c(rule.m_vendorNames[0].c_str()), true) &&
        IsCleanedStringInVectorEx(product.m_productNames, w2c(rule.m_productNames[0].c_str()), true) &&
        BeginsWith(product.m_version, rule.m_version)) {
      return true;
    }
  }
  return false;
}

void CGeneralUtils::IsExcluded(const std::vector<CAvProduct>& rules, std::vector<CAvProduct>& products) {
  for (CAvProduct& product : products) {
    if (product.m_version.empty() || product.m_vendorNames.empty() || product.m_productNames.empty()) continue;
    if (!IsProductIncludedInExclusionList(rules, product)) continue;
    product.m_isExcluded = true;
    const std::string vendor = w2c(product.m_vendorNames[0].c_str());
    const std::string name = w2c(product.m_productNames[0].c_str());
    const std::string version = w2c(product.m_version.c_str());
    const std::string announcement = "Product is in exclusion list,therefore it will be ignored: ";
    const std::string printed = announcement + vendor + " " + name + " " + version + "\n";
    fwrite(printed.data(), 1, printed.size(), stdout);
    Logger::getInstance()->Log(announcement + vendor + name + version, 1);
  }
}
