// Product tools: running other vendors' programs and deciding whether root may run them.
#include "ProductTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LogUtils.h"
#include "Pelux_Defs.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

namespace Pelux {
namespace tools {

bool IsPlainPathPiece(const std::wstring& piece) {
  return !piece.empty() && piece != L"." && piece != L".." &&
         piece.find(L'/') == std::wstring::npos;
}

int RunTool(const std::wstring& program, const std::vector<std::wstring>& args,
            std::wstring& output, int& exitCode, std::string* why) {
  output.clear();
  exitCode = 0;
  std::string refusal;
  if (!MayRunAsRoot(program, &refusal)) {
    if (why != nullptr) *why = "is not run as root: " + refusal;
    return PRC_ERR_GENERAL;
  }
  if (CProcessUtils::ExecuteSafeToText(program, args, exitCode, &output) < 0 || exitCode == kNotStartedStatus) {
    if (why != nullptr) *why = "could not be started";
    return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

int RunTool(const std::wstring& program, const std::vector<std::wstring>& args,
            std::wstring& output) {
  int exitCode = 0;
  return RunTool(program, args, output, exitCode);
}

bool IsExecutableFile(const std::wstring& path) {
  const std::string narrow = CStringUtils::WStringToString(path);
  struct stat info;
  return ::stat(narrow.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(narrow.c_str(), X_OK) == 0;
}

bool RunExecutable(const std::wstring& program, const std::vector<std::wstring>& args,
                   std::wstring& output) {
  if (!IsExecutableFile(program) || !MayRunAsRoot(program)) return false;
  int exitStatus = 0;
  std::wstring text;
  // A program that could not be started (a script whose interpreter is missing) said nothing.
  if (CProcessUtils::ExecuteSafeToText(program, args, exitStatus, &text) < 0 ||
      exitStatus == kNotStartedStatus)
    return false;
  output = text;
  return true;
}

const wchar_t* const kCommandFolders[5] = {L"/usr/local/bin", L"/usr/bin", L"/bin", L"/usr/sbin",
                                           L"/sbin"};

std::wstring FindInCommandFolders(const wchar_t* name, bool (*usable)(const std::wstring& path)) {
  for (const wchar_t* folder : kCommandFolders) {
    const std::wstring path = std::wstring(folder) + L"/" + name;
    if (usable(path) && MayRunAsRoot(path)) return path;
  }
  return std::wstring();
}

std::wstring PathArgument(const std::wstring& path, const wchar_t* ambiguous) {
  if (!path.empty() && std::wcschr(ambiguous, path[0]) != nullptr) return L"./" + path;
  return path;
}

bool IsTrustedFolderChain(const std::string& path, std::string* why) {
  // "." and ".." are refused outright: a program path with them is no plain name of a program.
  for (std::string::size_type start = 0; start <= path.size();) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string piece = path.substr(start, end - start);
    if (piece == "." || piece == "..") {
      if (why != nullptr) *why = path + " holds \"" + piece + "\"";
      return false;
    }
    start = end + 1;
  }
  return CFileUtils::IsTrustedByRoot(path, why);
}

bool IsTrustedFolderChain(const std::wstring& path) {
  return IsTrustedFolderChain(CStringUtils::WStringToString(path));
}

bool MayRunAsRoot(const std::wstring& path, std::string* refusal) {
  std::string why;
  if (::geteuid() != 0 || IsTrustedFolderChain(CStringUtils::WStringToString(path), &why)) return true;
  if (refusal != nullptr) *refusal = why;
  // Said in the log, so that whoever reads it knows which program or folder to mend.
  if (CLogUtils* log = CLogUtils::getInstance())
    log->Log(L"Not run as root: %ls (%ls)\n", 1, path.c_str(), CStringUtils::StringToWString(why).c_str());
  return false;
}

bool MayStartAsRoot(const std::wstring& bundle) {
  const std::string narrow = CStringUtils::WStringToString(bundle);
  std::string why;
  if (::geteuid() != 0 || (IsTrustedFolderChain(narrow, &why) && CFileUtils::IsTrustedBundleTree(narrow, &why)))
    return true;
  // The refusal heads the trail (and the funnel writes it to the log), so that whoever reads
  // either knows which bundle was refused and the first path in it that failed.
  const std::wstring refusal =
      L"application not started as root: " + bundle + L" (" + CStringUtils::StringToWString(why) + L")";
  CErrorInfo::addIfError(PRC_ERR_GENERAL, refusal.c_str(), 0);
  return false;
}

}  // namespace tools
}  // namespace Pelux
