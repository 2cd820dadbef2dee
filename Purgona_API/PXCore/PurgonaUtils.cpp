// CGeneralUtils of the uninstaller: the uninstall-script runner, the text conversions and small
// tests, the exclusion-list rules and the application lookup.
#include "PurgonaUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <utf8.h>

#include "AppleUtils.h"
#include "ArchiveLib.h"
#include "CFBridge.h"
#include "FileUtils.h"
#include "FileUtilsEntries.h"
#include "Logger.h"
#include "PXController.h"
#include "PeluxTypes.h"
#include "PlistFilesRun.h"
#include "Property.h"
#include "PurgonaLog.h"
#include "PurgonaRecords.h"
#include "PurgonaScriptFolder.h"
#include "StringUtils.h"
#include "Unzip.h"
#include "UntrustedTime.h"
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

// Extracts one entry under the given name; absent entries are fine unless required. False with
// the reason in `why` otherwise.
bool ExtractEntry(HZIP zip, const std::string& archive, const std::string& entry, bool required,
                  const std::string& folder, int folderFd, const std::string& name, std::string& why) {
  int index = -1;
  ZIPENTRY ze;
  if (FindZipItem(zip, entry.c_str(), true, &index, &ze) != ZR_OK || index < 0) {
    if (required) why = CStringUtils::Escaped(archive) + " has no entry " + entry;
    return !required;
  }
  std::string path = folder + "/" + name;
  const unsigned long unzipped = UnzipItem(zip, index, path.c_str());
  if (unzipped != ZR_OK) {
    why = CStringUtils::Escaped(archive) + ": entry " + entry + " " + UnzipFailureText(zip, unzipped);
    return false;
  }
  if (fchmodat(folderFd, name.c_str(), 0700, 0) != 0) {
    why = CStringUtils::Escaped(path) + " cannot be made runnable: " + strerror(errno);
    return false;
  }
  return true;
}

// How osascript ended: -1 with `why` set when it did not run or did not succeed, 0 when it
// exited with 0.
int RunPrivileged(const std::string& command, std::string& why) {
  // Root runs osascript only where root trusts it and every folder above: another user's
  // program at that path would run the removal with root's rights. A missing one is left to the
  // start, which names it as such.
  std::string refusal;
  struct stat present;
  if (geteuid() == 0 && ::lstat(kOsascript, &present) == 0 && !CFileUtils::IsTrustedByRoot(kOsascript, &refusal)) {
    why = std::string(kOsascript) + " is not run as root: " + CStringUtils::Escaped(refusal);
    return -1;
  }
  std::string script = "do shell script \"" + command + "\" with administrator privileges";
  fflush(stdout);
  // The child reports a failed exec through this pipe, closed unread by a successful one: a
  // missing osascript is named as such, not taken for a script that exited with 127.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    why = std::string("cannot start ") + kOsascript + ": " + strerror(errno);
    return -1;
  }
  // A signal that ends the run finds the script known to its handler, or not yet started.
  std::optional<scriptfolder::SignalsHeld> held(std::in_place);
  pid_t pid = fork();
  if (pid < 0) {
    why = std::string("cannot start ") + kOsascript + ": " + strerror(errno);
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    held->InChild();
    close(report[0]);
    char* const argv[] = {const_cast<char*>(kOsascript), const_cast<char*>("-e"),
                          const_cast<char*>(script.c_str()), nullptr};
    execv(kOsascript, argv);
    const int error = errno;
    const ssize_t told = write(report[1], &error, sizeof error);
    _exit(told == static_cast<ssize_t>(sizeof error) ? 127 : 126);
  }
  scriptfolder::ScriptStarted(pid);
  held.reset();
  close(report[1]);
  int execError = 0;
  ssize_t got;
  while ((got = read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  // Waited for without reaping: until the signals' handler no longer knows the script, its id
  // (and its group's) stays its own, so a signal forwarded to the group meanwhile never reaches
  // a later process given that id.
  siginfo_t ended;
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) {
      scriptfolder::ScriptEnded();
      why = std::string(kOsascript) + " could not be waited for: " + strerror(errno);
      return -1;
    }
  }
  scriptfolder::ScriptEnded();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof execError)) {
    why = std::string(kOsascript) + " cannot be run: " + strerror(execError);
    return -1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  if (WIFEXITED(status))
    why = std::string(kOsascript) + " ended with status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    why = std::string(kOsascript) + " was ended by signal " + std::to_string(WTERMSIG(status));
  else
    why = std::string(kOsascript) + " ended abnormally";
  return -1;
}

// The reason a removal failed, in the log and with its echo on the console (where "Failed
// uninstall" is printed): the code alone does not tell a refused archive from a missing osascript.
void ReportFailure(const std::string& line) { Logger::getInstance()->Report(line); }
}  // namespace

bool CGeneralUtils::ExtractZipFileToString(const std::string& key, const std::string& folder, int folderFd) {
  std::string why;
  const bool extracted = ExtractZipFileToString(key, folder, folderFd, why);
  if (!extracted && why.compare(0, 24, "archive refused as root:") == 0) LogInfo(why.c_str(), 0);
  return extracted;
}

bool CGeneralUtils::ExtractZipFileToString(const std::string& key, const std::string& folder, int folderFd,
                                           std::string& why) {
  if (!IsPlainKey(key)) {
    why = "the key is not a plain name";
    return false;
  }
  // A host that never said where its scripts lie is told so, not that an empty path was refused.
  if (g_sUninstallScriptPath.empty()) {
    why = "no script archive set: initializationVariable was not given";
    return false;
  }
  // Found in any case of its name (SCRIPT.ZIP), as the Mac's volumes find it; when several
  // files name it, none is taken: which the listing gives first decides nothing.
  std::string path, ambiguity;
  if (CFileUtils::FindNameAnyCase(g_sUninstallScriptPath, path, ambiguity) == EEXIST) {
    why = "the script archive is ambiguous: " + CStringUtils::Escaped(ambiguity) + " each name it; keep one";
    return false;
  }
  // The archive's scripts run as root: as root it is read only when root alone can change it,
  // as the framework's tables are, and a refusal names what to mend.
  const CZipArchive archive(path, g_sUninstallScriptPassword.c_str());
  if (!archive.Refusal().empty()) {
    why = "archive refused as root: " + CStringUtils::Escaped(archive.Refusal());
    return false;
  }
  HZIP zip = archive.Handle();
  if (zip == nullptr) {
    why = CStringUtils::Escaped(archive.OpenFault());
    return false;
  }
  return ExtractEntry(zip, path, key, true, folder, folderFd, key, why) &&
         ExtractEntry(zip, path, key + ".py", false, folder, folderFd, key + ".py", why) &&
         ExtractEntry(zip, path, kDockutil, false, folder, folderFd, kDockutil, why);
}

int32_t CGeneralUtils::UninstallProduct(const std::string& key) {
  if (!IsPlainKey(key)) {
    ReportFailure("Uninstall script not run: the key \"" + CStringUtils::Escaped(key) + "\" is not a plain name");
    return -4;
  }
  const std::string notRun = "Uninstall script " + key + " not run: ";
  int32_t result = -4;
  std::string why;
  // Removed with everything in it when the run of the script is over, failed ones too, or by a
  // signal that ends the run meanwhile.
  scriptfolder::ExtractionFolder extraction;
  if (!extraction.Make({key, key + ".py", std::string(kDockutil)}, why)) {
    ReportFailure(notRun + why);
  } else if (!ExtractZipFileToString(key, extraction.Path(), extraction.Descriptor(), why)) {
    ReportFailure(notRun + why);
  } else {
    std::string command = extraction.Path() + "/" + key;
    // Off means off: the script's error output too, not only its standard output.
    if (!g_bPrintProgressFlag) command += " > /dev/null 2>&1";
    if (RunPrivileged(command, why) == 0) {
      LogInfo("run shell script successfully", 0);
      fputs("run shell script successfully.\n", stdout);
      result = 0;
    } else {
      // A script ended by a signal, or an osascript that never started, failed as well.
      ReportFailure("Uninstall script " + key + " failed: " + why);
      LogInfo("system error", 0);
      fputs("system error!", stdout);
      result = -1;
    }
  }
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
// What a user types as a blank (CStringUtils::IsUnicodeBlank), each as its UTF-8 bytes. A rule
// written with any of them must read as the one written with ASCII blanks, or it would be
// echoed as excluding and then match nothing.
const std::vector<std::string>& Blanks() {
  static const std::vector<std::string> blanks = [] {
    std::vector<std::string> encoded;
    for (const char32_t c : CStringUtils::UnicodeBlanks()) {
      std::string bytes;
      utf8::append(c, std::back_inserter(bytes));
      encoded.push_back(bytes);
    }
    return encoded;
  }();
  return blanks;
}

// The length of the blank that begins at `at` in the text, 0 when none. Each blank's encoding
// begins with a byte that starts a character, so a match is a whole character, never the tail
// of another; bytes that are not UTF-8 around it stay as they are.
size_t BlankAt(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  const unsigned char first = static_cast<unsigned char>(text[at]);
  if (first != ' ' && (first < 0x09 || first > 0x0D) && first < 0xC2) return 0;  // most bytes, at once
  for (const std::string& blank : Blanks()) {
    if (text.compare(at, blank.size(), blank) == 0) return blank.size();
  }
  return 0;
}

// The length of the blank that ends just before `end` and begins at `begin` or later, 0 when none.
size_t BlankBefore(const std::string& text, size_t begin, size_t end) {
  for (const std::string& blank : Blanks()) {
    if (blank.size() <= end - begin && text.compare(end - blank.size(), blank.size(), blank) == 0) return blank.size();
  }
  return 0;
}

// Whether `text` begins with `prefix` exactly (an empty prefix begins every text).
bool BeginsWith(const std::wstring& text, const std::wstring& prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

// The conversion gives "" for a whole name when one unit of it is no character it can write,
// and an empty name matches no rule: a name read from a UTF-16 file (where a character past
// U+FFFF is two surrogate units) or made for the purpose would lift the list's protection, and
// the lines and records showing it would name an empty product. Such a name is converted
// character by character instead, a surrogate pair as the character it encodes and a unit that
// still cannot be written as U+FFFD; every other character comes out as the whole-name
// conversion writes it (the rules' patterns are narrowed that way), so the rest of the name
// still matches.
std::string CGeneralUtils::NarrowName(const std::wstring& name) {
  std::string narrow = CStringUtils::WStringToString(name);
  if (!narrow.empty() || name.empty() || name[0] == L'\0') return narrow;
  static_assert(sizeof(wchar_t) == 4, "wide text holds one character per unit");
  auto isHigh = [](uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto isLow = [](uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  for (size_t i = 0; i < name.size() && name[i] != L'\0'; ++i) {  // a 0 character ends the text
    uint32_t c = static_cast<uint32_t>(name[i]);
    if (isHigh(c) && i + 1 < name.size() && isLow(static_cast<uint32_t>(name[i + 1])))
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(name[++i]) - 0xDC00);
    const std::string one = CStringUtils::WStringToString(std::wstring(1, static_cast<wchar_t>(c)));
    narrow += one.empty() ? std::string("\xEF\xBF\xBD") : one;
  }
  return narrow;
}

std::string CGeneralUtils::FirstName(const std::vector<std::wstring>& names) {
  return names.empty() ? std::string() : NarrowName(names.front());
}

std::string CGeneralUtils::Trim(std::string& text) {
  size_t begin = 0;
  while (size_t blank = BlankAt(text, begin)) begin += blank;
  size_t end = text.size();
  while (size_t blank = BlankBefore(text, begin, end)) end -= blank;
  text = text.substr(begin, end - begin);
  return text;
}

std::string CGeneralUtils::PX_StringClean(std::string text) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t blank = BlankAt(text, at);
    if (blank == 0) clean += text[at];
    at += std::max<size_t>(blank, 1);
  }
  return clean;
}

bool CGeneralUtils::GetProductInfoFromLine(std::string line, CAvProduct& rule) {
  std::string why;
  return ParseRuleLine(line, rule, why);
}

namespace {

// The column, counted in characters from 1 as an editor counts them, of the byte at `offset`:
// a letter written in two or more bytes before it counts once; a byte that starts no character
// counts as one.
size_t CharacterColumn(const std::string& line, size_t offset) {
  size_t column = 1;
  for (auto at = line.begin(), end = line.begin() + offset; at < end; ++column) {
    const auto valid = utf8::find_invalid(at, end);
    if (valid == at) {
      ++at;
      continue;
    }
    utf8::unchecked::next(at);
  }
  return column;
}

}  // namespace

bool CGeneralUtils::ParseRuleLine(const std::string& line, CAvProduct& rule, std::string& why) {
  // The fields as the byte ranges between the braces, before any is read as text.
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t position = 0;
  for (;;) {
    size_t open = line.find('{', position);
    if (open == std::string::npos) break;
    size_t close = line.find('}', open);
    if (close == std::string::npos) break;
    // A field may hold a "{" of its own: a{b} in {a{b} is one field.
    ranges.emplace_back(open + 1, close);
    position = close;
  }
  if (ranges.size() != 3) {
    why = "is no rule {Vendor}{Product}{Version} (exactly three fields in braces)";
    return false;
  }
  // A field that is not text is refused, never read as the empty text: an empty field matches
  // every name, so a stray byte (a Latin-1 letter, a NUL of a list saved as UTF-16) would turn
  // the rule into one that protects every product.
  static const char* const kFieldNames[] = {"vendor", "product", "version"};
  std::vector<std::wstring> fields;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const std::string raw = line.substr(ranges[i].first, ranges[i].second - ranges[i].first);
    std::wstring field;
    size_t bad = 0;
    if (!CStringUtils::DecodeUtf8Strict(raw, field, &bad)) {
      const std::string column = std::to_string(CharacterColumn(line, ranges[i].first + bad));
      why = std::string("is no rule: its ") + kFieldNames[i] + " field " +
            (raw[bad] == '\0' ? "holds a NUL byte (at column " + column + ")"
                               : "is not UTF-8 (byte " + ShownLine(raw.substr(bad, 1)) + " at column " +
                                     column + ")");
      return false;
    }
    // Blanks removed only once the field is known to be text; each is a whole character, so
    // what is left is text as well.
    CStringUtils::DecodeUtf8Strict(PX_StringClean(raw), field);
    fields.push_back(field);
  }
  rule.m_vendorNames.push_back(fields[0]);
  rule.m_productNames.push_back(fields[1]);
  rule.m_version = fields[2];
  return true;
}

std::string CGeneralUtils::ShownLine(const std::string& line) { return CStringUtils::Escaped(line); }

bool CGeneralUtils::IsCleanedStringInVectorEx(const std::vector<std::wstring>& names, std::string pattern,
                                              bool substring) {
  const std::string cleanPattern = PX_StringClean(pattern);
  for (const std::wstring& name : names) {
    const std::string cleanName = PX_StringClean(NarrowName(name));
    if (substring ? cleanName.find(cleanPattern) != std::string::npos : cleanName == cleanPattern) return true;
  }
  return false;
}

bool CGeneralUtils::RuleNamesProduct(const CAvProduct& rule, const CAvProduct& product) {
  if (rule.m_vendorNames.empty() || rule.m_productNames.empty()) return false;
  // A product is known by the names detected and by its bundle's (shown in their place): a
  // match on any of them protects it. The patterns are narrowed as the names are: a host's
  // pattern that is no text (half a surrogate pair) must not become the empty pattern, which
  // names every product.
  const std::string name = NarrowName(rule.m_productNames[0]);
  return IsCleanedStringInVectorEx(product.m_vendorNames, NarrowName(rule.m_vendorNames[0]), true) &&
         (IsCleanedStringInVectorEx(product.m_productNames, name, true) ||
          IsCleanedStringInVectorEx(product.m_detectedProductNames, name, true));
}

bool CGeneralUtils::IsVersionNamedByRule(const std::wstring& ruleVersion, const std::wstring& version) {
  // The text prefix the list has always used stays: what it protected before, it protects still.
  if (BeginsWith(version, ruleVersion)) return true;
  // The numbers, read exactly as the uninstall table reads them: a version the table files under
  // a rule's range (10.06.3 is 10.6.3 there) must not escape the rule by its spelling.
  const std::vector<int32_t> ruleParts = PXVersionUninstall::convertVersionToVector(ruleVersion);
  if (ruleParts.empty()) return false;  // a rule without a number: its text alone decides
  const std::vector<int32_t> parts = PXVersionUninstall::convertVersionToVector(version);
  return parts.size() >= ruleParts.size() && std::equal(ruleParts.begin(), ruleParts.end(), parts.begin());
}

const CAvProduct* CGeneralUtils::FirstRuleMatching(const std::vector<CAvProduct>& rules, const CAvProduct& product) {
  for (const CAvProduct& rule : rules) {
    if (RuleNamesProduct(rule, product) && IsVersionNamedByRule(rule.m_version, product.m_version)) return &rule;
  }
  return nullptr;
}

bool CGeneralUtils::IsProductIncludedInExclusionList(const std::vector<CAvProduct>& rules,
                                                     const CAvProduct& product) {
  return FirstRuleMatching(rules, product) != nullptr;
}

std::string CGeneralUtils::Shown(const std::wstring& text) { return CStringUtils::Escaped(w2c(text.c_str())); }

std::string CGeneralUtils::ShownFirst(const std::vector<std::wstring>& names) {
  return CStringUtils::Escaped(FirstName(names));
}

std::string CGeneralUtils::RuleText(const CAvProduct& rule) {
  return "<" + ShownFirst(rule.m_vendorNames) + "><" + ShownFirst(rule.m_productNames) + "><" + Shown(rule.m_version) +
         ">";
}

std::string CGeneralUtils::RuleAsListed(const CAvProduct& rule) {
  return "{" + ShownFirst(rule.m_vendorNames) + "}{" + ShownFirst(rule.m_productNames) + "}{" + Shown(rule.m_version) +
         "}";
}

void CGeneralUtils::IsExcluded(const std::vector<CAvProduct>& rules, std::vector<CAvProduct>& products) {
  for (CAvProduct& product : products) {
    if (product.m_version.empty() || product.m_vendorNames.empty() || product.m_productNames.empty()) continue;
    if (!IsProductIncludedInExclusionList(rules, product)) continue;
    product.m_isExcluded = true;
    // The name may be a bundle's, the version a bundle's file's: another user's bytes.
    const std::string vendor = ShownFirst(product.m_vendorNames);
    const std::string name = ShownFirst(product.m_productNames);
    const std::string version = Shown(product.m_version);
    const std::string announcement = "Product is in exclusion list,therefore it will be ignored: ";
    const std::string printed = announcement + vendor + " " + name + " " + version + "\n";
    fwrite(printed.data(), 1, printed.size(), stdout);
    Logger::getInstance()->Log(announcement + vendor + name + version, 1);
  }
}

// ---- application lookup ----

namespace {
// The information dictionary of the bundle open as `bundle` (found at `path`): Contents/info.plist,
// else Contents/Info.plist (the Mac's file system ignores letter case, ours does not). Read
// through no link and only from a regular file of a property list's size: the bundle may be
// another user's, and this runs as root. Where one stands but cannot be taken, `unread` says why.
bool ReadBundleInfo(int bundle, const std::string& path, typeProperty& info, PassedOverBundle& unread) {
  const int contents = CUntrustedTime::EnterFolder(bundle, "Contents", path + "/Contents", false);
  if (contents < 0) return false;
  bool read = false;
  for (const char* name : {"info.plist", "Info.plist"}) {
    const std::string file = path + "/Contents/" + name;
    // Read by the run's rules (CPlistFilesRun), shared with the framework's lookups.
    CPlistFilesRun::Read list = CPlistFilesRun::ReadAt(contents, name, LinkPolicy::NoFollow);
    // A file over its budget is named once for the budget (CPlistFilesRun::BudgetsToName).
    if (list.error == ENOENT || list.error == CPlistFilesRun::kOverBudget) continue;
    if (list.list == nullptr) {
      unread = UnreadBundle(path, file, list.failure, true);
      break;
    }
    read = ConvertCFTypeToTypeProperty(info, list.list) == 0;
    CFRelease(list.list);
    if (!read) unread = UnreadBundle(path, file, CFileUtils::kNotAPropertyList, true);
    break;
  }
  close(contents);
  return read;
}

// The string under `key` in the bundle's information dictionary, as UTF-8; empty when absent
// or not a string. The reader tags keys and values with their kind ("\\s" for a string).
std::string BundleString(int bundle, const std::string& path, const std::wstring& key, PassedOverBundle& unread) {
  typeProperty info;
  std::wstring tagged;
  if (!ReadBundleInfo(bundle, path, info, unread) || info.getMapVal(L"\\s" + key, tagged) < 0)
    return std::string();
  if (tagged.compare(0, 2, L"\\s") != 0) return std::string();
  return CGeneralUtils::w2c(tagged.c_str() + 2);
}

bool EndsWithApp(const char* name) {
  const size_t length = strlen(name);
  return length >= 4 && strcmp(name + length - 4, ".app") == 0;
}

// One bundle met by the search: its path and CFBundleIdentifier, or why its identifier could
// not be read (`unread`, its path empty when it was); true stops the search.
using BundleVisitor =
    std::function<bool(const std::string& path, const std::string& id, const PassedOverBundle& unread)>;

// One search below a start folder, showing `visit` every bundle with an identifier in the order
// the system lists them. Every step is relative to the open parent and never through a link, so
// a link planted in a user's folder cannot lead the search elsewhere. As root, a folder root
// does not trust (another user's, or below one: a standard user's folder an administrator made
// in /Applications) lists its entries, and a bundle in it its Info.plist, against the run's one
// bound of such entries (CUntrustedWalk): past it the search enters no such folder and reads no
// further entry of one, where a user's hundred thousand empty folders would cost root an open
// each.
struct BundleSearch {
  explicit BundleSearch(const BundleVisitor& visitor) : visit(visitor) {}

  const BundleVisitor& visit;
  const bool asRoot = geteuid() == 0;
  CUntrustedWalk untrusted;

  // Searches the open folder `folder` (shown as `base`, ending with "/"), which it takes over,
  // at `depth` levels below the start folder; `trusted` when root trusts it and all above.
  bool Folder(int folder, const std::string& base, int depth, bool trusted) {
    DIR* listing = fdopendir(folder);
    if (listing == nullptr) {
      close(folder);
      return false;
    }
    const bool bounded = asRoot && !trusted;
    bool stopped = false;
    while (!stopped) {
      const struct dirent* entry = readdir(listing);
      if (entry == nullptr) break;
      const char* name = entry->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      if (bounded && !untrusted.TakeOne()) break;
      const bool bundle = EndsWithApp(name);  // Foo.APP is an ordinary folder
      if (!bundle && depth >= fileutils::kMaxTreeDepth) continue;
      // Opened before anything is asked of it: where a file system is mounted (a user may mount
      // one on a folder of a bundle they own, whose server never answers) a stat would wait on
      // it, the open is refused without asking it. A disk an administrator mounted inside the
      // start folder is left out the same way.
      const int child = CUntrustedTime::EnterFolder(dirfd(listing), name, base + name, false);
      if (child < 0) continue;  // no folder, a link, or a file system mounted there
      if (bundle && bounded && !untrusted.TakeOne()) {  // its Info.plist
        close(child);
        break;
      }
      if (bundle) {
        PassedOverBundle unread;
        const std::string id = BundleString(child, base + name, L"CFBundleIdentifier", unread);
        stopped = (!id.empty() || !unread.path.empty()) && visit(base + name, id, unread);
        close(child);  // a bundle is not searched inside
      } else {
        struct stat childStatus;
        const bool childTrusted = trusted && (!asRoot || (fstat(child, &childStatus) == 0 &&
                                                          CFileUtils::TrustRefusal(child, childStatus).empty()));
        stopped = Folder(child, base + name + "/", depth + 1, childTrusted);
      }
    }
    closedir(listing);
    return stopped;
  }
};

// Either identifier may hold the other: a helper's id names its application's.
bool IdentifiersMatch(const std::string& id, const std::string& bundleId) {
  return id.find(bundleId) != std::string::npos || bundleId.find(id) != std::string::npos;
}

// The start folder the search begins in, or empty when it cannot hold a match. Entries are
// named by gluing them to the folder's text: without the final "/" those names would lie beside
// the folder, not in it, so such a folder finds nothing.
std::string SearchBase(const std::string& startFolder) {
  const std::string base = startFolder.empty() ? std::string("/Applications/") : startFolder;
  return base.back() == '/' ? base : std::string();
}

bool Search(const std::string& base, const BundleVisitor& visit) {
  const int folder = CFileUtils::OpenFolderWithoutLinks(base);
  if (folder < 0) return false;
  BundleSearch search(visit);
  const bool stopped = search.Folder(folder, base, 0, !search.asRoot || CFileUtils::IsTrustedByRoot(base));
  if (search.untrusted.Cut())
    search.untrusted.Stopped("Search for products' bundles below " + CStringUtils::Escaped(base));
  return stopped;
}
}  // namespace

// Where several bundles match, they are met in the order of BundleComesFirst: root takes the
// first it trusts, wherever it lies, and never one it does not trust (CTrustedBundleChoice). The
// bundle found gives the product's folder and shown name. A bundle whose identifier cannot be read is passed over, named.
std::string CGeneralUtils::FindAppPath(const std::string& bundleId, const std::string& startFolder) {
  AppBundleScans scans;
  return FindAppPath(bundleId, startFolder, scans);
}

std::string CGeneralUtils::FindAppPath(const std::string& bundleId, const std::string& startFolder,
                                       AppBundleScans& scans, std::vector<PassedOverBundle>* passedOver) {
  const std::string base = SearchBase(startFolder);
  if (bundleId.empty() || base.empty()) return std::string();
  auto scan = scans.find(base);
  if (scan == scans.end()) {
    scan = scans.emplace(base, AppBundleScans::mapped_type()).first;
    Search(base, [&](const std::string& path, const std::string& id, const PassedOverBundle& unread) {
      scan->second.push_back({path, id, unread});
      return false;
    });
    // Taken in a fixed order, not the order the file system lists the folders in.
    std::stable_sort(scan->second.begin(), scan->second.end(), [](const ScannedBundle& a, const ScannedBundle& b) {
      return BundleComesFirst(a.path, b.path);
    });
  }
  CTrustedBundleChoice choice;
  for (const ScannedBundle& bundle : scan->second) {
    if (!bundle.unread.path.empty()) {
      choice.PassOver(bundle.unread);
      continue;
    }
    if (IdentifiersMatch(bundle.id, bundleId) && choice.Offer(bundle.path)) break;
  }
  if (passedOver != nullptr) *passedOver = choice.PassedOver();
  return choice.Chosen();
}

std::string CGeneralUtils::FindName(std::string path) {
  if (path.empty()) return std::string();
  const int bundle = CFileUtils::OpenFolderWithoutLinks(path);
  if (bundle < 0) return std::string();
  PassedOverBundle unread;
  std::string name = BundleString(bundle, path, L"CFBundleName", unread);
  close(bundle);
  return name;
}
