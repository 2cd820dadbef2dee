// Shared pieces of the antivirus implementations.
#include "AntivirusImpl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>

#include "DbUtils.h"
#include "FileUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

namespace Pelux {
namespace antivirus {

const wchar_t kThreats[] = L"Threats";
const wchar_t kThreatName[] = L"ThreatName";
const wchar_t kThreatLocation[] = L"ThreatLocation";
const wchar_t kThreatIdentifiedTime[] = L"ThreatIdentifiedTime";
const wchar_t kActionTaken[] = L"ActionTaken";
const wchar_t kThreatType[] = L"ThreatType";
const wchar_t kScanBeginTime[] = L"ScanBeginTime";
const wchar_t kScanEndTime[] = L"ScanEndTime";
const wchar_t kScanOutcome[] = L"ScanOutcome";
const wchar_t kUpdateResult[] = L"Update Result";

const wchar_t kScanPaths[] = L"ScanPaths";
const wchar_t kScanAndClean[] = L"ScanAndClean";
const wchar_t kSeverity[] = L"Severity";
const wchar_t kThreatSince[] = L"ThreatSince";

namespace {
const int kVectorKind = 5;
}  // namespace

int RunTimedTool(const std::wstring& program, const std::vector<std::wstring>& args,
                 std::wstring& output, int& exitCode, typeTime& begin, typeTime& end) {
  begin.getCurrentTime();
  if (RunTool(program, args, output, exitCode) < 0) return PRC_ERR_GENERAL;
  end.getCurrentTime();
  return PRC_OK;
}

int ReadScanInputs(const typeProperty* input, typeProperty& paths, int& clean) {
  if (input == nullptr || input->getMapVal(std::wstring(kScanPaths), paths) != PRC_OK ||
      paths.getType() != kVectorKind ||
      input->getMapVal(std::wstring(kScanAndClean), clean) != PRC_OK)
    return PRC_ERR_INVALIDARGS;
  return PRC_OK;
}

int ReadPathsToScanWithoutCleaning(const typeProperty* input, typeProperty& paths) {
  int clean = 0;
  if (ReadScanInputs(input, paths, clean) < 0) return PRC_ERR_INVALIDARGS;
  if (clean == 1) return PRC_ERR_NOTIMPLEMENTED;
  int count = 0;
  paths.getVecSize(count);
  if (count == 0) return PRC_ERR_BAD_INPUT_PARAMS;
  return PRC_OK;
}

void AppendPathArguments(const typeProperty& paths, std::vector<std::wstring>& args) {
  int count = 0;
  paths.getVecSize(count);
  for (int i = 0; i < count; ++i) {
    std::wstring path;
    if (paths.getVecVal(i, path) != PRC_OK) path.clear();
    args.push_back(PathArgument(path));
  }
}

void AddScanResult(typeProperty* output, const typeTime& begin, const typeTime& end,
                   int outcome) {
  output->addMapVal(std::wstring(kScanBeginTime), begin);
  output->addMapVal(std::wstring(kScanEndTime), end);
  output->addMapVal(std::wstring(kScanOutcome), outcome);
}

int RunOnePathScan(const typeProperty* input, const std::wstring& scanner, const wchar_t* option,
                   const wchar_t* repairOption, OnePathScan& scan) {
  typeProperty paths;
  int clean = 0;
  if (ReadScanInputs(input, paths, clean) < 0) return PRC_ERR_INVALIDARGS;
  scan.repair = clean == 1;
  int count = 0;
  paths.getVecSize(count);
  if (count != 1) return PRC_ERR_NOTIMPLEMENTED;
  std::wstring path;
  if (paths.getVecVal(0, path) != PRC_OK) path.clear();
  // The path is tested as the scanner gets it: a leading "~" would otherwise reach the scanner
  // as a home folder while the test looked at a file of that literal name.
  const std::wstring argument = PathArgument(path);
  if (path.empty() || CFileUtils::IsFilePresent(argument) != PRC_OK) return PRC_ERR_NOT_FOUND;
  std::wstring folder;
  if (CFileUtils::GetWorkingDirectory(folder) < 0) return PRC_ERR_GENERAL;
  int exitCode = 0;
  if (RunTimedTool(scanner, {scan.repair ? repairOption : option, argument, folder}, scan.report,
                   exitCode, scan.begin, scan.end) < 0)
    return PRC_ERR_GENERAL;
  if (scan.repair && scan.report.find(L"Repair is disabled") != std::wstring::npos)
    return PRC_ERR_INVALIDSTATE;
  return PRC_OK;
}

typeProperty ReadThreatLines(const std::wstring& report, const wchar_t* nameEnd,
                             int actionTaken) {
  // Each threat line begins with six characters of its own before the threat's name.
  const std::wstring::size_type kLinePrefix = 6;
  const std::wstring fileMarker = L" file ";
  typeProperty threats;
  bool inScan = false;
  for (std::wstring line : CStringUtils::Separate(report, L"\n")) {
    if (line.find(L"Scan finished.") != std::wstring::npos) {
      inScan = false;
    } else if (inScan) {
      line = line.size() > kLinePrefix ? line.substr(kLinePrefix) : std::wstring();
      typeProperty record;
      const std::wstring::size_type end = line.find(nameEnd);
      if (end != std::wstring::npos)
        record.addMapVal(std::wstring(kThreatName), line.substr(0, end));
      record.addMapVal(std::wstring(kThreatType), static_cast<int>(kThreatFromScanTool));
      const std::wstring::size_type file = line.find(fileMarker);
      if (file != std::wstring::npos) {
        line = line.substr(file + fileMarker.size());
        record.addMapVal(std::wstring(kThreatLocation), line);
      }
      record.addMapVal(std::wstring(kActionTaken), actionTaken);
      threats.addVecVal(record);
    }
    if (line.find(L"Scanning...") != std::wstring::npos) inScan = true;
  }
  return threats;
}

ThreatLogFilter ReadThreatLogFilter(const typeProperty* input) {
  ThreatLogFilter filter;
  if (input != nullptr) {
    if (input->getMapVal(std::wstring(kActionTaken), filter.action) != PRC_OK) filter.action = -1;
    if (input->getMapVal(std::wstring(kSeverity), filter.severity) != PRC_OK)
      filter.severity = -1;
    if (input->getMapVal(std::wstring(kThreatSince), filter.since) != PRC_OK)
      filter.since = typeTime();
  }
  return filter;
}

typeTime ReadFixedDate(const std::wstring& text, const FixedDateLayout& layout) {
  const auto field = [&text](std::wstring::size_type at, std::wstring::size_type length) {
    return at < text.size() ? CStringUtils::StrToI32(text.substr(at, length)) : 0;
  };
  typeTime date;
  date.setYear(field(layout.year, 4));
  date.setMonth(field(layout.month, 2));
  date.setDay(field(layout.day, 2));
  if (layout.hours != kNoField) date.setHours(field(layout.hours, 2));
  if (layout.minutes != kNoField) date.setMinutes(field(layout.minutes, 2));
  if (layout.seconds != kNoField) date.setSeconds(field(layout.seconds, 2));
  return date;
}

}  // namespace antivirus
}  // namespace Pelux
