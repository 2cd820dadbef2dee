// Symantec.
#include "Symantec.h"

#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kNorton8Engine[] =
    L"/Library/Application Support/Norton Solutions Support/Norton AntiVirus/Engine/"
    L"Norton AntiVirus Library";
const wchar_t kNorton8Scheduler[] =
    L"/Library/Application Support/Norton Solutions Support/Scheduler/schedLauncher";
const wchar_t kLsregister[] =
    L"/System/Library/Frameworks/ApplicationServices.framework/Frameworks/"
    L"LaunchServices.framework/Support/lsregister";
const wchar_t kNorton8EngineBundlePlist[] =
    L"/Library/Application Support/Norton Solutions Support/Norton AntiVirus/Engine/"
    L"NAVLibX.bundle/Contents/Info.plist";
const wchar_t kNorton8ReadMe[] = L"/Applications/Norton Solutions/Read Me Files/Norton AntiVirus Read Me";
const wchar_t kNorton10DefinitionsFolder[] =
    L"/Library/Application Support/Norton Solutions Support/Norton AntiVirus/Engine/";
const wchar_t kNorton10FolderParameter[] = L"SYMANTEC_NORTON10_DATAFILE_PATH";
const wchar_t kNorton11BundleId[] = L"com.symantec.nortonantivirus";
const wchar_t kEndpointWhatsNew[] = L"/Library/Application Support/Symantec/AntiVirus/Engine/WHATSNEW.txt";
const wchar_t kAntiVirusFolder[] = L"/Library/Application Support/Symantec/AntiVirus/";
const wchar_t kEngineManifest[] = L"/Library/Application Support/Symantec/AntiVirus/engine.mfst";
const wchar_t kIAntivirusBundleId[] = L"com.symantec.iAntivirus";

const wchar_t kScannerName[] = L"navx";

const wchar_t kNewHeading[] = L"New risk definitions (sorted by Date added):";
const wchar_t kModifiedHeading[] = L"Modified risk definitions (sorted by Date changed):";
const wchar_t kScanningLine[] = L"Scanning...\n";

const int kMapKind = 6;

const std::wstring::size_type npos = std::wstring::npos;

// The engine folder's name: the manifest from its fifth byte on, unchanged. -1 when it cannot be
// read or holds nothing there. Read directly as a regular file, never through a link at its name:
// a link would hand over another file's content, a pipe would hold the call and a device such as
// /dev/zero would never end.
int EngineFolderName(std::wstring& name) {
  const size_t kHeaderBytes = 4;
  const std::string manifest = CStringUtils::WStringToString(kEngineManifest);
  std::string bytes;
  if (CFileUtils::ReadRegularFile(manifest, LinkPolicy::NoFollow, bytes,
                                  CFileUtils::kMaxTextFileSize) != 0 || bytes.size() <= kHeaderBytes)
    return PRC_ERR_GENERAL;
  name = CStringUtils::StringToWString(bytes.substr(kHeaderBytes));
  return name.empty() ? PRC_ERR_GENERAL : PRC_OK;
}

// The engine folder's name when it can be joined into a path.
int EngineFolderPathName(std::wstring& name) {
  if (EngineFolderName(name) < 0 || !IsPlainPathPiece(name)) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The definitions date of a WHATSNEW text: the later of the first new and first modified
// entries' dates, the new one on a tie.
int DateFromWhatsNew(const std::wstring& path, typeProperty* output) {
  std::wstring text;
  int rc = CFileUtils::ReadFromTextFile(path, text);
  if (rc < 0) return PELUX_FUNNEL(rc);
  typeTime added;
  rc = Helper_ReturnDates(text, kNewHeading, added);
  if (rc < 0) return PELUX_FUNNEL(rc);
  typeTime changed;
  rc = Helper_ReturnDates(text, kModifiedHeading, changed);
  if (rc < 0) return PELUX_FUNNEL(rc);
  output->setVal(changed > added ? changed : added);
  return PRC_OK;
}

bool IsRegular(const std::wstring& path) {
  int32_t regular = 0;
  return CFileUtils::IsRegularFile(path, regular) >= 0 && regular == 1;
}

// The scanner's absolute path; empty when it is not installed.
std::wstring ScannerPath() { return FindInCommandFolders(kScannerName, &IsRegular); }

// Runs the scanner between the begin and end times. 0, or -1 when it cannot be run.
int RunScanner(const std::vector<std::wstring>& args, std::wstring& report, typeTime& begin,
               typeTime& end) {
  const std::wstring scanner = ScannerPath();
  if (scanner.empty()) return PRC_ERR_GENERAL;
  int exitCode = 0;
  return RunTimedTool(scanner, args, report, exitCode, begin, end);
}

// 1 when a repair is reported before the results (or without any), else 0; searched from just
// after the first "Scanning..." line's start.
int ScanOutcomeOf(const std::wstring& report) {
  const std::wstring::size_type scanning = report.find(L"Scanning...");
  const std::wstring::size_type from = scanning == npos ? 1 : scanning + 2;
  const std::wstring::size_type repair = report.find(L"Repair", from);
  const std::wstring::size_type results = report.find(L"Scan results", from);
  return repair != npos && (results == npos || results > repair) ? kScanThreatsLeft : kScanClean;
}

// The count in the scanner's "<n> regular files repaired." line; 0 without one.
long RepairedFileCount(const std::wstring& report) {
  static const wchar_t kRepaired[] = L" regular files repaired.";
  const std::wstring::size_type at = report.find(kRepaired);
  if (at == npos) return 0;
  std::wstring::size_type digits = at;
  while (digits > 0 && report[digits - 1] >= L'0' && report[digits - 1] <= L'9') --digits;
  if (digits == at) return 0;
  return static_cast<long>(CStringUtils::StrToI64(report.substr(digits, at - digits)));
}

// The last blank at or before `at`; npos when there is none or `at` lies before the text.
std::wstring::size_type LastBlankAtOrBefore(const std::wstring& text, std::wstring::size_type at,
                                            bool valid) {
  if (!valid) return npos;
  return text.rfind(L' ', at);
}

}  // namespace

// ---- helpers ----

extern "C" int Helper_ReturnSubString(const std::wstring& text, const std::wstring& key,
                                      std::wstring& value) {
  value.clear();
  const std::wstring::size_type at = text.find(key);
  if (at == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type begin = at + key.size();
  const std::wstring::size_type lineEnd = text.find(L'\n', begin);
  value = text.substr(begin, lineEnd == npos ? npos : lineEnd - begin);
  if (value.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

extern "C" int Helper_ReturnThreats(const std::wstring& block, typeProperty& threat) {
  for (const std::wstring& line : CStringUtils::Separate(block, L"\n")) {
    std::wstring value;
    if (line.find(L"File: ") != npos && Helper_ReturnSubString(line, L"File: ", value) == PRC_OK)
      threat.addMapVal(std::wstring(kThreatLocation), value);
    if (line.find(L"Virus Name: ") != npos &&
        Helper_ReturnSubString(line, L"Virus Name: ", value) == PRC_OK)
      threat.addMapVal(std::wstring(kThreatName), value);
    if (line.find(L"Repair Result: ") != npos &&
        Helper_ReturnSubString(line, L"Repair Result: ", value) == PRC_OK) {
      int action = kActionOther;
      if (value.find(L"Quarantined") != npos)
        action = kActionQuarantined;
      else if (value.find(L"Not Repaired") != npos)
        action = kActionNone;
      else if (value.find(L"Deleted") != npos)
        action = kActionDeleted;
      threat.addMapVal(std::wstring(kActionTaken), action);
    }
  }
  return PRC_OK;
}

extern "C" int Helper_ReturnDates(const std::wstring& text, const std::wstring& heading,
                                  typeTime& date) {
  // The banner's year, of which the century is used.
  const std::wstring year = CStringUtils::ParseSubstringFromString(text, L", ", L"", L" **");
  if (year.size() <= 3) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring century = year.substr(0, 2);

  const std::wstring::size_type headingAt = text.find(heading);
  if (headingAt == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type dashes = text.find(L"----------", headingAt + 1);
  if (dashes == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type lineStart = text.find(L'\n', dashes + 10);
  if (lineStart == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type lineEnd = text.find(L'\n', lineStart + 1);
  if (lineEnd == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring line = text.substr(lineStart, lineEnd - lineStart);

  const std::wstring::size_type lastSlash = line.rfind(L'/');
  if (lastSlash == npos || lastSlash == 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type slash = line.rfind(L'/', lastSlash - 1);
  if (slash == npos || slash < 2) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // MM/DD/YY from two characters before the first of the two slashes.
  const std::wstring dateText = line.substr(slash - 2);
  if (dateText.size() < 8) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int years = CStringUtils::StrToI32(century + dateText.substr(6, 4));
  const int day = CStringUtils::StrToI32(dateText.substr(3, 2));
  const int month = CStringUtils::StrToI32(dateText.substr(0, 2));
  date = typeTime(0, 0, 0, 0, day, month, years);
  return PRC_OK;
}

// ---- product versions ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton8_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (CDecidingFiles::IsFilePresent(kNorton8Engine) < 0 ||
      CDecidingFiles::IsFilePresent(kNorton8Scheduler) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring dump;
  if (RunTool(kLsregister, {L"-dump"}, dump) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // The line after the one holding the NAvX entry: its second word, without a leading "v".
  std::wstring found;
  const std::wstring::size_type entry = dump.find(L"APPL/NAvX");
  const std::wstring::size_type p1 = entry == npos ? npos : dump.find(L'\n', entry);
  if (p1 != npos && p1 + 1 < dump.size()) {
    const std::wstring::size_type p2 = dump.find(L'\n', p1 + 1);
    if (p2 != npos) {
      const std::wstring line = CStringUtils::Trim(dump.substr(p1, p2 - p1));
      const std::wstring::size_type blank = line.find(L' ');
      if (blank != npos) {
        std::wstring word = line.substr(blank + 1);
        if (!word.empty() && word[0] == L'v') word.erase(0, 1);
        found = word.substr(0, word.find(L' '));
      }
    }
  }

  if (found.empty()) {
    if (CDecidingFiles::PlistValue(kNorton8EngineBundlePlist, L"CFBundleVersion", found,
                                   LinkPolicy::FollowLast) < 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    // The Read Me may name a later version than the engine bundle.
    std::wstring readMe;
    if (CDecidingFiles::ReadFromTextFile(kNorton8ReadMe, readMe) >= 0) {
      const std::wstring::size_type at = readMe.find(L"Version ");
      if (at != npos) {
        const std::wstring named = readMe.substr(at + 8, 5);
        if (named.size() != found.size() ||
            (named.size() == 5 && found.size() == 5 && named[4] > found[4]))
          found = named;
      }
    }
  }
  output->addVecVal(typeProperty(found));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton11_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring application;
  if (CAppleUtils::LS_GetAppPathByAppId(kNorton11BundleId, application) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring plist = application + L"/Contents/Info.plist";
  std::wstring shortVersion;
  std::wstring build;
  const LinkPolicy links = LinkPolicy::FollowLast;  // a bundle's list: bundles are links by design
  if (CAppleUtils::CF_GetPListInfo(plist, L"CFBundleShortVersionString", shortVersion, links) < 0 ||
      CAppleUtils::CF_GetPListInfo(plist, L"CFBundleVersion", build, links) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(typeProperty(shortVersion + L"." + build));
  return PRC_OK;
}

// ---- definitions ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton10_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty first;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      first.getType() != kMapKind)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty parameter;
  if (first.getMapVal(std::wstring(kNorton10FolderParameter), parameter) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring folder = kNorton10DefinitionsFolder;
  std::wstring given;
  if (parameter.getVal(given) == PRC_OK) folder = given;

  // The definitions text is the first entry whose name begins with "w" or "W".
  std::vector<std::wstring> names;
  if (CFileUtils::GetDirectoryList(folder, names) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring file;
  for (const std::wstring& name : names) {
    if (!name.empty() && (name[0] == L'w' || name[0] == L'W')) {
      file = folder + name;
      break;
    }
  }
  if (file.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring text;
  if (CFileUtils::ReadFromTextFile(file, text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // The banner after the marker, up to and including the first "*" of "**":
  // "... <Month> <DD>, <YYYY> *".
  static const wchar_t kMarker[] = L"Symantec Security Response";
  const std::wstring::size_type marker = text.find(kMarker);
  if (marker == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type start = marker + 27;
  if (start >= text.size()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type stars = text.find(L"**", start);
  const std::wstring working =
      text.substr(start, stars == npos ? npos : stars + 1 - start);

  const std::wstring::size_type a = working.rfind(L' ');
  const std::wstring::size_type b = LastBlankAtOrBefore(working, a - 1, a != npos && a > 0);
  if (b == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int year = CStringUtils::StrToI32(working.substr(b + 1, 4));
  const std::wstring::size_type c = working.rfind(L", ", b + 1);
  const std::wstring::size_type d = LastBlankAtOrBefore(working, c - 2, c != npos && c >= 2);
  if (d == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int day = CStringUtils::StrToI32(working.substr(d + 1, 2));
  const std::wstring::size_type e = working.rfind(L' ', d + 1);
  const std::wstring::size_type f = LastBlankAtOrBefore(working, e - 1, e != npos && e > 0);
  if (f == npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int month = 0;
  if (CStringUtils::ConvertMonthToLong(working.substr(f + 1, e - f - 1), month) < 0 ||
      month < 1 || month > 12)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  typeTime date;
  date.setYear(year);
  date.setMonth(month);
  date.setDay(day);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return DateFromWhatsNew(kEndpointWhatsNew, output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring name;
  if (EngineFolderPathName(name) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return DateFromWhatsNew(kAntiVirusFolder + name + L"/WHATSNEW.txt", output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_iAntivirus_1_X_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring application;
  if (CAppleUtils::LS_GetAppPathByAppId(kIAntivirusBundleId, application) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return DateFromWhatsNew(application + L"/Contents/Engine/whatsnew.txt", output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring name;
  if (EngineFolderPathName(name) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(typeProperty(kAntiVirusFolder + name + L"/"));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring name;
  if (EngineFolderName(name) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CStringUtils::ReplaceAll(name, L".", L"");
  // Nothing left after the first two digits: no identifier.
  if (name.size() <= 2) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(name.substr(2));
  return PRC_OK;
}

// ---- scans ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton8_ScanFile) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty paths;
  int clean = 0;
  if (ReadScanInputs(input, paths, clean) < 0) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (clean == 1) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);  // no cleaning offered
  std::vector<std::wstring> args{L"-c", L"-r"};
  AppendPathArguments(paths, args);

  std::wstring report;
  typeTime begin;
  typeTime end;
  if (RunScanner(args, report, begin, end) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  AddScanResult(output, begin, end, ScanOutcomeOf(report));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty paths;
  int clean = 0;
  if (ReadScanInputs(input, paths, clean) < 0) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> args{L"-c", L"-Q"};
  if (clean != 1) args.push_back(L"-r");
  AppendPathArguments(paths, args);

  std::wstring report;
  typeTime begin;
  typeTime end;
  if (RunScanner(args, report, begin, end) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // One record per "Scanning..." section; the last section ends at the results.
  typeProperty threats;
  std::wstring::size_type start = report.find(kScanningLine);
  while (start != npos) {
    const std::wstring::size_type next = report.find(kScanningLine, start + 10);
    std::wstring::size_type stop = next;
    if (next == npos) {
      const std::wstring::size_type results = report.find(L"Scan results:");
      stop = results == npos || results < start ? report.size() : results;
    }
    typeProperty threat;
    Helper_ReturnThreats(report.substr(start, stop - start), threat);
    threats.addVecVal(threat);
    start = next;
  }

  int outcome = ScanOutcomeOf(report);
  if (RepairedFileCount(report) > 0) outcome = kScanThreatsRepaired;
  AddScanResult(output, begin, end, outcome);
  output->addMapVal(std::wstring(kThreats), threats);
  return PRC_OK;
}
