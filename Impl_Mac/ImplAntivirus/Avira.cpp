// Avira Mac Security 1.x.
#include "Avira.h"

#include <algorithm>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "LogUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kBundleId[] = L"com.avira.controlcenter";
const wchar_t kScanner[] = L"/Contents/guard/avscan";
const wchar_t kGuardDaemon[] = L"/Contents/guard/avguard.bin";
const wchar_t kGuardFolder[] = L"/Contents/guard/";

// The full system scan's arguments. "%d", "%m" and "%y" reach the scanner as they stand: the
// scanner fills in the date of the report file's name itself.
const wchar_t* const kFullScanArguments[] = {
    L"--scan-in-archive=yes",
    L"--scan-in-mbox=yes",
    L"--scan-mode=all",
    L"--heur-macro=yes",
    L"--heur-level=2",
    L"-e",
    L"-onefs",
    L"-s",
    L"--follow-symlink=no",
    L"--batch",
    L"-r1",
    L"-rf=/Library/Application Support/Avira/Logwriter/Korvane-%d-%m-%y.log",
    L"-ra",
    L"/"};

const int kFileType = 32;  // regular files, for POSIX_ListFilesInDirectory

// The application folder. 0, or -1.
int ApplicationFolder(std::wstring& folder) {
  return CAppleUtils::LS_GetAppPathByAppId(kBundleId, folder) < 0 ? PRC_ERR_GENERAL : PRC_OK;
}

// The path of one of the application's tools, when it is an executable file that the calling
// process may run. 0, or -1 (the application or the tool missing, or a tool that someone other
// than root could replace while the library runs as root).
int Tool(const wchar_t* relative, std::wstring& tool) {
  std::wstring folder;
  if (ApplicationFolder(folder) < 0) return PRC_ERR_GENERAL;
  const std::wstring path = folder + relative;
  if (!IsExecutableFile(path)) return PRC_ERR_GENERAL;
  if (!MayRunAsRoot(path)) {
    if (CLogUtils* log = CLogUtils::getInstance())
      log->Log(L"Not run as root, another user could replace it: %ls", 1, path.c_str());
    return PRC_ERR_GENERAL;
  }
  tool = path;
  return PRC_OK;
}

// The value after a marker of the version report, up to the line end; empty when the report
// cannot be had or lacks the marker.
std::wstring ReportValue(const wchar_t* marker) {
  std::wstring report;
  if (AntivirusImpl_AviraGmbH_AviraMacSecurity_GetInfoFromCLIHelper(report) < 0) report.clear();
  return CStringUtils::ParseSubstringFromString(report, marker, L"", L"\n");
}

// Sets the output to the report's value after the marker. 0, or -1 for an empty value.
int WriteReportValue(const wchar_t* marker, typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::wstring value = ReportValue(marker);
  if (value.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(value);
  return PRC_OK;
}

}  // namespace

extern "C" int AntivirusImpl_AviraGmbH_AviraMacSecurity_GetInfoFromCLIHelper(
    std::wstring& report) {
  std::wstring scanner;
  if (Tool(kScanner, scanner) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring text;
  if (RunTool(scanner, {L"--version"}, text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  report = text;
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::wstring value = ReportValue(L"product version: ");
  if (value.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(value);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileVersion) {
  return PELUX_FUNNEL(WriteReportValue(L"VDF version: ", output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetEngineVersion) {
  return PELUX_FUNNEL(WriteReportValue(L"AVE version: ", output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::wstring value = ReportValue(L"VDF date: ");
  if (value.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime date;
  if (typeTime::parseString(value.c_str(), L"Y.M.D", L"-", date, true) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring folder;
  if (ApplicationFolder(folder) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty listing;
  if (CFileUtils::POSIX_ListFilesInDirectory(folder + kGuardFolder, listing, false, kFileType, 0,
                                             0) < 0)
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  // Every regular file is a candidate, tried from the last name in byte order, so the choice
  // does not depend on the order in which the file system lists the folder.
  std::vector<std::wstring> files;
  int count = 0;
  listing.getVecSize(count);
  for (int i = 0; i < count; ++i) {
    std::wstring file;
    if (listing.getVecVal(i, file) == PRC_OK) files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    std::wstring value;
    if (CFileUtils::ParseSubstring(*file, value, L"", L"Signatures: ", L"\r\n") < 0 ||
        value.empty())
      continue;
    output->addVecVal(CStringUtils::StrToI32(value));
    return PRC_OK;
  }
  return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring daemon;
  if (Tool(kGuardDaemon, daemon) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring discarded;
  int exitCode = 0;
  if (RunTool(daemon, {L"--status"}, discarded, exitCode) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(exitCode == 0 ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty paths;
  const int read = ReadPathsToScanWithoutCleaning(input, paths);
  if (read < 0) return PELUX_FUNNEL(read);
  std::wstring scanner;
  if (Tool(kScanner, scanner) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::vector<std::wstring> args{L"--batch", L"-s"};
  AppendPathArguments(paths, args);
  typeTime begin;
  typeTime end;
  std::wstring report;
  int exitCode = 0;
  if (RunTimedTool(scanner, args, report, exitCode, begin, end) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  const std::wstring alerts =
      CStringUtils::ParseSubstringFromString(report, L"scan result", L"alerts: ", L"\n");
  AddScanResult(output, begin, end, alerts == L"0" ? kScanClean : kScanThreatsLeft);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring scanner;
  if (Tool(kScanner, scanner) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  typeTime begin;
  begin.getCurrentTime();
  // Detached: the scan outlives the call, and the caller never holds a child to reap.
  if (CProcessUtils::StartDetached(
          scanner, std::vector<std::wstring>(std::begin(kFullScanArguments),
                                             std::end(kFullScanArguments))) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addMapVal(std::wstring(kScanBeginTime), begin);
  output->addMapVal(std::wstring(kScanOutcome), static_cast<int>(kScanNoVerdict));
  return PRC_OK;
}
