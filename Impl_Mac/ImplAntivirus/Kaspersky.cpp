// Kaspersky Anti-Virus for Mac.
#include "Kaspersky.h"

#include "FileUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kTool[] = L"/usr/bin/kav";
const wchar_t kApplicationTool[] = L"/Applications/Kaspersky Anti-Virus.app/Contents/MacOS/kav";
const wchar_t kVersionGate[] = L"8.0.4.746";
const wchar_t kAgentError[] = L"Error: Cannot connect TM err=800000C5";

const wchar_t kConfiguration[] =
    L"/Library/Application Support/Kaspersky Lab/KAV/Binaries/config.xml";
const wchar_t kStatistics[] = L"/Library/Application Support/Kaspersky Lab/KAV/Bases/Stat/kdb.stt";
const wchar_t kUpdateIndex[] = L"/Library/Application Support/Kaspersky Lab/KAV/Data/u0607g.xml";

const wchar_t kProductProcess[] = L"Kaspersky Anti-Virus";
const wchar_t kEnabledMarker[] = L"enabled\">";

// The method whose table inputs the protection check would read when another function asks it.
const int kIsRTPEnabledMethod = 5;

bool Contains(const std::wstring& text, const wchar_t* what) {
  return text.find(what) != std::wstring::npos;
}

// True when the product version is below the lowest version these functions serve.
bool BelowVersionGate(const CSoftwareVersion* version) {
  if (version == nullptr) return true;
  return *version < CSoftwareVersion(kVersionGate);
}

// The tool may be run: it is there and, for root, lies where no one else could replace it (a
// tool another user could swap would run with root's rights).
bool ToolUsable(const wchar_t* tool) {
  return CFileUtils::IsFilePresent(tool) == PRC_OK && MayRunAsRoot(tool);
}

// Runs the tool with both output streams captured together into `reply`. 0, or -1 when the run
// fails.
int RunCaptured(const std::vector<std::wstring>& args, std::wstring& reply) {
  reply.clear();
  int exitCode = 0;
  if (CProcessUtils::ExecuteSafeToText(kTool, args, exitCode, &reply, &reply) < 0)
    return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The text after the first `label` up to the next `end` (to the end of the text when none
// follows); empty when the label is missing.
std::wstring ValueAfter(const std::wstring& text, const std::wstring& label,
                        const std::wstring& end) {
  const std::wstring::size_type at = text.find(label);
  if (at == std::wstring::npos) return std::wstring();
  const std::wstring::size_type begin = at + label.size();
  const std::wstring::size_type stop = text.find(end, begin);
  return text.substr(begin, stop == std::wstring::npos ? std::wstring::npos : stop - begin);
}

// A report time: year, month, day, hour, minute and second separated by "-", blank or ":",
// possibly followed by one more token.
bool ParseReportTime(const std::wstring& text, typeTime& time) {
  static const wchar_t kSeparators[] = L"- :";
  if (CStringUtils::Separate(text, kSeparators).size() < 6) return false;
  return typeTime::parseString(text.c_str(), L"Y.M.D.H.m.S.G", kSeparators, time, true) ==
         PRC_OK;
}

// The leading decimal number of `text`, 0 when it does not begin with one.
int LeadingNumber(const std::wstring& text) {
  if (text.empty() || text[0] < L'0' || text[0] > L'9') return 0;
  return CStringUtils::StrToI32(text);
}

// "ScanOutcome" from the detected (D) and deleted (X) counts; false when none is written.
bool ScanOutcomeOf(const std::wstring& detectedText, const std::wstring& deletedText,
                   int& outcome) {
  const int detected = LeadingNumber(detectedText);
  const int deleted = LeadingNumber(deletedText);
  if ((detected == 0 && detectedText != L"0") || (deleted == 0 && deletedText != L"0")) {
    outcome = kScanNoVerdict;  // a count is missing or not a number
    return true;
  }
  if (detectedText == L"0" && deletedText == L"0") {
    outcome = kScanClean;
    return true;
  }
  if (detected > 0 && detected == deleted) {
    outcome = kScanAllCleaned;
    return true;
  }
  if (detected > deleted) {
    outcome = kScanThreatsLeft;
    return true;
  }
  return false;  // more deletions than detections
}

// The threat records of the report's list: the lines (each ending in CR LF) between the first
// run of ten dashes and the statistics, those naming a detection as "time<TAB>location<TAB>
// status<TAB>name". Lines with fewer fields or an unreadable time are left out.
std::vector<typeProperty> ThreatsOfReport(const std::wstring& report) {
  std::vector<typeProperty> records;
  const std::wstring section = ValueAfter(report, L"----------", L"--- Statistics ---");
  std::wstring::size_type begin = 0;
  for (;;) {
    const std::wstring::size_type lineEnd = section.find(L"\r\n", begin);
    if (lineEnd == std::wstring::npos) break;
    const std::wstring line = section.substr(begin, lineEnd - begin);
    begin = lineEnd + 2;
    if (line.empty() || !Contains(line, L"detected")) continue;
    const std::wstring::size_type tab1 = line.find(L'\t');
    if (tab1 == std::wstring::npos) continue;
    const std::wstring::size_type tab2 = line.find(L'\t', tab1 + 1);
    if (tab2 == std::wstring::npos) continue;
    const std::wstring::size_type tab3 = line.find(L'\t', tab2 + 1);
    if (tab3 == std::wstring::npos) continue;
    const std::wstring timeText = line.substr(0, tab1);
    const std::wstring location = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::wstring name = line.substr(tab3 + 1);
    typeTime found;
    if (timeText.empty() || location.empty() || name.empty() || !ParseReportTime(timeText, found))
      continue;
    typeProperty record;
    record.addMapVal(std::wstring(kThreatIdentifiedTime), found);
    record.addMapVal(std::wstring(kThreatLocation), location);
    record.addMapVal(std::wstring(kThreatName), name);
    records.push_back(record);
  }
  return records;
}

// Whole text of one of the product's files. 0, or -1 when it is absent or cannot be read.
int ReadProductFile(const wchar_t* path, std::wstring& text) {
  if (CFileUtils::IsFilePresent(path) < 0) return PRC_ERR_GENERAL;
  int32_t regular = 0;
  if (CFileUtils::IsRegularFile(path, regular) < 0 || regular != 1) return PRC_ERR_GENERAL;
  if (CFileUtils::ReadFromTextFile(path, text) < 0) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The value after the first "File Monitoring" and the enabled marker after it.
std::wstring FileMonitoringState(const std::wstring& configuration) {
  return CStringUtils::ParseSubstringFromString(configuration, L"File Monitoring", kEnabledMarker,
                                                L"<");
}

int TaskInProgress(const wchar_t* task, typeProperty* output) {
  bool running = false;
  const int rc = Kaspersky_CheckProcessRunning(task, &running);
  if (rc < 0) return PELUX_FUNNEL(rc);
  output->setVal(running ? 1 : 0);
  return PRC_OK;
}

}  // namespace

// ---- the tool ----

extern "C" int Kaspersky_CreateProcess(const std::vector<std::wstring>& args,
                                       std::wstring* output) {
  std::wstring reply;
  if (!ToolUsable(kTool)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int exitCode = 0;
  const int32_t rc = CProcessUtils::ExecuteSafeToText(kTool, args, exitCode, &reply);
  if (output != nullptr) *output = reply;
  if (Contains(reply, kAgentError)) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

extern "C" int Kaspersky_CheckProcessRunning(const std::wstring& task, bool* running) {
  if (!ToolUsable(kTool)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring reply;
  int exitCode = 0;
  if (CProcessUtils::ExecuteSafeToText(kTool, {L"status", task}, exitCode, &reply) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const bool agentError = Contains(reply, kAgentError);
  if (running != nullptr) *running = !agentError && Contains(reply, L"running");
  if (agentError) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  return PRC_OK;
}

extern "C" int AntivirusImpl_Kaspersky_GetOutputString(const std::wstring& first,
                                                       const std::wstring& second,
                                                       std::wstring& output) {
  output.clear();
  if (!ToolUsable(kApplicationTool)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int exitCode = 0;
  if (CProcessUtils::ExecuteSafeToText(kApplicationTool, {first, second}, exitCode, &output) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

// ---- scans, update and task status ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_IsFullSystemInProgress) {
  if (BelowVersionGate(version)) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return TaskInProgress(L"full", output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_IsUpdateInProgress) {
  if (BelowVersionGate(version)) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return TaskInProgress(L"updater", output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_Update) {
  if (BelowVersionGate(version)) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // A failing status query does not stop the update; a running one does.
  bool running = false;
  if (Kaspersky_CheckProcessRunning(L"updater", &running) == PRC_OK && running)
    return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  if (!ToolUsable(kTool)) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::wstring reply;
  if (RunCaptured({L"update"}, reply) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (Contains(reply, kAgentError)) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (reply.empty()) {
    output->addMapVal(std::wstring(kUpdateResult), -1);
    return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  }
  // The result stands after the updater's last report.
  const std::wstring::size_type last = reply.rfind(L"Updater");
  if (last == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (reply.find(L"failed", last) != std::wstring::npos)
    output->addMapVal(std::wstring(kUpdateResult),
                      Contains(reply, L"network agent physical error") ? -2 : -1);
  if (reply.find(L"completed", last) != std::wstring::npos)
    output->addMapVal(std::wstring(kUpdateResult), 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_FullSystemScan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (!ToolUsable(kTool)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The scan runs on in the background, detached, and the product keeps its result; the caller
  // is left no child to reap.
  if (CProcessUtils::StartDetached(kTool, {L"scan", L"-all", L"-i1"}) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime now;
  now.getCurrentTime();
  output->addMapVal(std::wstring(kScanBeginTime), now);
  output->addMapVal(std::wstring(kScanOutcome), static_cast<int>(kScanNoVerdict));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_FileScan) {
  if (BelowVersionGate(version)) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty paths;
  if (input == nullptr || input->getMapVal(std::wstring(kScanPaths), paths) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int count = 0;
  if (paths.getVecSize(count) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (count == 0) return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
  if (!ToolUsable(kTool)) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  int clean = 0;
  const bool cleaning =
      input->getMapVal(std::wstring(kScanAndClean), clean) == PRC_OK && clean == 1;
  std::vector<std::wstring> args{L"scan"};
  AppendPathArguments(paths, args);
  args.push_back(cleaning ? L"-i2" : L"-i1");

  std::wstring report;
  if (RunCaptured(args, report) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (Contains(report, kAgentError)) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (!Contains(report, L"completed")) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  typeTime time;
  const std::wstring begin = CStringUtils::Trim(ValueAfter(report, L"Time Start:\t", L";"));
  if (!begin.empty() && ParseReportTime(begin, time))
    output->addMapVal(std::wstring(kScanBeginTime), time);
  const std::wstring end = CStringUtils::Trim(ValueAfter(report, L"Time Finish:\t", L";"));
  if (!end.empty() && ParseReportTime(end, time))
    output->addMapVal(std::wstring(kScanEndTime), time);

  const std::wstring detected =
      CStringUtils::Trim(ValueAfter(report, L"Treats detected:\t", L";"), L"\t\r\n");
  const std::wstring deleted =
      CStringUtils::Trim(ValueAfter(report, L"Deleted:\t", L";"), L"\t\r\n");
  int outcome = 0;
  if (ScanOutcomeOf(detected, deleted, outcome))
    output->addMapVal(std::wstring(kScanOutcome), outcome);

  const std::vector<typeProperty> threats = ThreatsOfReport(report);
  if (!threats.empty()) output->addMapVal(std::wstring(kThreats), threats);
  return PRC_OK;
}

// ---- protection state and definitions ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_CheckRTP) {
  if (BelowVersionGate(version)) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // Protection counts as off while the product does not run.
  int pid = -1;
  if (CProcessUtils::GetProcessIdByName(kProductProcess, pid, false, false) < 0) {
    output->setVal(0);
    return PRC_OK;
  }
  std::wstring configuration;
  if (ReadProductFile(kConfiguration, configuration) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring state = FileMonitoringState(configuration);
  if (state.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(state == L"1" ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring configuration;
  if (ReadProductFile(kConfiguration, configuration) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  const std::wstring::size_type monitoring = configuration.find(L"File Monitoring");
  if (monitoring == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  const std::wstring::size_type protection = configuration.find(L"Protection", monitoring);
  if (protection == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);

  const uint64_t start = protection;
  const std::wstring protectionState =
      CStringUtils::ParseSubstringFromString(configuration, L"", kEnabledMarker, L"<", &start);
  if (protectionState.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (LeadingNumber(protectionState) != 1) {
    output->setVal(0);
    return PRC_OK;
  }
  const std::wstring state = FileMonitoringState(configuration);
  if (state.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(state == L"1" ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_SetRTP) {
  if (BelowVersionGate(version)) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  int requested = 0;
  if (input == nullptr || input->getVal(requested) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (requested == 0) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);  // switching off

  typeProperty state;
  if (AntivirusImpl_Kaspersky_CheckRTP(productId, securityInterfaceId, kIsRTPEnabledMethod,
                                       version, nullptr, &state) == PRC_OK) {
    int on = 0;
    if (state.getVal(on) == PRC_OK && on == 1) return PRC_OK;
  }
  std::wstring reply;
  const int rc = Kaspersky_CreateProcess({L"start", L"fm"}, &reply);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (Contains(reply, L"Access is denied")) return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetLastFullSystemScanTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring configuration;
  if (ReadProductFile(kConfiguration, configuration) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring seconds = CStringUtils::ParseSubstringFromString(
      configuration, L"LastSuccessfulFullScan", L"\">", L"<");
  // Empty or "0": never scanned. A value that is no count of seconds tells no time either.
  if (seconds.empty() || seconds == L"0" || seconds[0] < L'0' || seconds[0] > L'9')
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  output->setVal(typeTime(static_cast<time_t>(CStringUtils::StrToUI64(seconds))));
  return PRC_OK;
}

extern "C" int AntivirusImpl_Kaspersky_GetDefString(std::wstring& field, int index) {
  if (CFileUtils::IsFilePresent(kStatistics) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int32_t readable = 1;
  const int32_t permission = CFileUtils::GetPermissions(kStatistics, &readable, nullptr, nullptr);
  if (permission == PRC_ERR_ACCESSDENIED || (permission >= 0 && readable == 0))
    return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  std::wstring text;
  if (ReadProductFile(kStatistics, text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::vector<std::wstring> fields = CStringUtils::Separate(text, L";");
  if (index < 0 || static_cast<size_t>(index) >= fields.size())
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  field = fields[static_cast<size_t>(index)];
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring field;
  // The field begins with the date as YYYYMMDD.
  if (AntivirusImpl_Kaspersky_GetDefString(field, 1) < 0 || field.size() < 8)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(ReadFixedDate(field, {0, 4, 6, kNoField, kNoField, kNoField}));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetDataFileSignature) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring field;
  if (AntivirusImpl_Kaspersky_GetDefString(field, 0) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(field);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring field;
  if (AntivirusImpl_Kaspersky_GetDefString(field, 1) < 0 || field.size() < 8)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(field.substr(0, 4) + L"." + field.substr(4, 2) + L"." + field.substr(6, 2));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring index;
  if (ReadProductFile(kUpdateIndex, index) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  const std::wstring date =
      CStringUtils::ParseSubstringFromString(index, L"KDB", L"FileDate=\"", L"\"");
  if (date.empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  // DDMMYYYY, one separator, HHMM.
  if (date.size() < 13) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(ReadFixedDate(date, {4, 2, 0, 9, 11, kNoField}));
  return PRC_OK;
}
