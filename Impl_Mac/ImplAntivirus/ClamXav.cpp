// ClamXav.
#include "ClamXav.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kBundleId[] = L"uk.co.tulvereng.clamxav";
const wchar_t kDefaultEngineFolder[] = L"/usr/local/clamXav";
const wchar_t kUserPathKey[] = L"User Defined clamav Path";
const wchar_t kStringsFile[] = L"/Contents/Resources/English.lproj/InfoPlist.strings";
const wchar_t kShortVersionMarker[] = L"CFBundleShortVersionString = \"";

const wchar_t kClamavConfig[] = L"/bin/clamav-config";
const wchar_t kSigtool[] = L"/bin/sigtool";
const wchar_t kFreshclam[] = L"/bin/freshclam";
const wchar_t kClamscan[] = L"/bin/clamscan";

const wchar_t* const kMainFiles[] = {L"/share/clamav/main.cvd", L"/share/clamav/main.inc/main.info",
                                     L"/share/clamav/main.cld"};
const wchar_t* const kDailyFiles[] = {L"/share/clamav/daily.cvd",
                                      L"/share/clamav/daily.inc/daily.info",
                                      L"/share/clamav/daily.cld"};

const wchar_t kVersionLabel[] = L"Version: ";
const wchar_t kBuildTimeLabel[] = L"Build time: ";
const wchar_t kSignaturesLabel[] = L"Signatures: ";
const wchar_t kInfectedLabel[] = L"Infected files:";
// The count starts after the label's colon and one blank.
const std::wstring::size_type kInfectedCountOffset = 16;
// Day, month abbreviation and year of a build time, as in "16 Sep 2013".
const std::wstring::size_type kBuildDateLength = 11;


const std::wstring::size_type npos = std::wstring::npos;

// The engine folder the calling user has chosen in ClamXav's preferences. Never consulted for
// root, who would otherwise run a program of another user's choice. 0, or -1.
int UserDefinedEngineFolder(std::wstring& folder) {
  const uid_t user = ::geteuid();
  if (user == 0) return PRC_ERR_GENERAL;
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return PRC_ERR_GENERAL;
  const std::wstring name = CStringUtils::StringToWString(found->pw_name);
  if (!IsPlainPathPiece(name)) return PRC_ERR_GENERAL;
  const std::wstring preferences =
      L"/Users/" + name + L"/Library/Preferences/" + kBundleId + L".plist";
  std::wstring chosen;
  if (CFileUtils::IsFilePresent(preferences) < 0 ||
      CAppleUtils::CF_GetPListInfo(preferences, kUserPathKey, chosen) < 0 ||
      chosen.empty())
    return PRC_ERR_GENERAL;
  char* real = ::realpath(CStringUtils::WStringToString(chosen).c_str(), nullptr);
  if (real == nullptr) return PRC_ERR_GENERAL;
  const std::string resolved(real);
  ::free(real);
  if (!IsTrustedFolderChain(resolved)) return PRC_ERR_GENERAL;
  folder = CStringUtils::StringToWString(resolved);
  return PRC_OK;
}

// The first of the engine folder's files that exists; empty when none does.
template <size_t N>
std::wstring FirstExisting(const std::wstring& engine, const wchar_t* const (&names)[N]) {
  for (const wchar_t* name : names) {
    const std::wstring path = engine + name;
    if (CFileUtils::IsFilePresent(path) == 0) return path;
  }
  return std::wstring();
}

// The value after `label` up to the line end in a tool's output; empty without the label.
std::wstring LabelValue(const std::wstring& output, const wchar_t* label) {
  return CStringUtils::ParseSubstringFromString(output, L"", label, L"\n");
}

// One "sigtool -i" value of a definition file. 0; -1 when the tool cannot run or the value is
// empty.
int DefinitionValue(const std::wstring& sigtool, const std::wstring& file, const wchar_t* label,
                    std::wstring& value) {
  std::wstring output;
  int exitCode = 0;
  if (RunTool(sigtool, {L"-i", file}, output, exitCode) < 0) return PRC_ERR_GENERAL;
  value = LabelValue(output, label);
  return value.empty() ? PRC_ERR_GENERAL : PRC_OK;
}

// The path of one of the engine's tools. 0; `noEngine` without the engine folder, -1 when the tool
// is not there.
int EngineTool(const wchar_t* name, int noEngine, std::wstring& tool) {
  std::wstring engine;
  if (AntivirusImpl_ClamWin_GetEnginePath(engine) < 0) return noEngine;
  tool = engine + name;
  if (CFileUtils::IsFilePresent(tool) < 0) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The definition files and sigtool. -6 without the definitions, -1 without the tool.
int DefinitionTools(std::wstring& sigtool, std::wstring& mainFile, std::wstring& dailyFile) {
  std::wstring engine;
  if (AntivirusImpl_ClamWin_GetVirusDefFiles(engine, mainFile, dailyFile) < 0)
    return PRC_ERR_NOT_FOUND;
  sigtool = engine + kSigtool;
  if (CFileUtils::IsFilePresent(sigtool) < 0) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The product version of the application's strings file, when it begins with `firstDigit`.
int ProductVersion(wchar_t firstDigit, typeProperty* output) {
  if (output == nullptr) return PRC_ERR_INVALIDARGS;
  std::wstring engine;
  std::wstring application;
  std::wstring strings;
  if (AntivirusImpl_ClamWin_GetEnginePath(engine) < 0 ||
      CAppleUtils::LS_GetAppPathByAppId(kBundleId, application) < 0 ||
      // As root the file itself must be trusted as the bundle is: a user may own a file inside
      // even a bundle of root's.
      CDecidingFiles::ReadFromTextFile(application + kStringsFile, strings) < 0)
    return PRC_ERR_GENERAL;
  std::wstring version =
      CStringUtils::ParseSubstringFromString(strings, L"", kShortVersionMarker, L"\"");
  if (version.empty()) return PRC_ERR_GENERAL;
  static const wchar_t kVersionWord[] = L"version ";
  const std::wstring::size_type word = version.find(kVersionWord);
  if (word != npos) version.erase(0, word + (sizeof(kVersionWord) / sizeof(wchar_t) - 1));
  if (!version.empty() && (version.back() < L'0' || version.back() > L'9')) version.pop_back();
  if (version.empty() || version[0] != firstDigit) return PRC_ERR_GENERAL;
  output->clear();
  if (output->addVecVal(version) != PRC_OK) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The infected-file count of clamscan's summary. -1 without the summary or its number.
int InfectedCount(const std::wstring& report, long long& count) {
  const std::wstring::size_type label = report.find(kInfectedLabel);
  if (label == npos) return PRC_ERR_GENERAL;
  const std::wstring::size_type start = label + kInfectedCountOffset;
  if (start >= report.size() || report[start] < L'0' || report[start] > L'9')
    return PRC_ERR_GENERAL;
  const std::wstring::size_type lineEnd = report.find(L'\n', start);
  count = CStringUtils::StrToI64(report.substr(start, lineEnd == npos ? npos : lineEnd - start));
  return PRC_OK;
}

}  // namespace

extern "C" int AntivirusImpl_ClamWin_GetEnginePath(std::wstring& enginePath) {
  std::wstring folder;
  if (UserDefinedEngineFolder(folder) == PRC_OK) {
    enginePath = folder;
    return PRC_OK;
  }
  if (CDecidingFiles::IsFilePresent(kDefaultEngineFolder) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  enginePath = kDefaultEngineFolder;
  return PRC_OK;
}

extern "C" int AntivirusImpl_ClamWin_GetVirusDefFiles(std::wstring& enginePath,
                                                     std::wstring& mainFile,
                                                     std::wstring& dailyFile) {
  if (AntivirusImpl_ClamWin_GetEnginePath(enginePath) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  mainFile = FirstExisting(enginePath, kMainFiles);
  if (mainFile.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  dailyFile = FirstExisting(enginePath, kDailyFiles);
  if (dailyFile.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_0_GetProductVersion) {
  return PELUX_FUNNEL(ProductVersion(L'0', output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_1_GetProductVersion) {
  return PELUX_FUNNEL(ProductVersion(L'1', output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetEngineVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring tool;
  const int found = EngineTool(kClamavConfig, PRC_ERR_INVALIDSTATE, tool);
  if (found < 0) return PELUX_FUNNEL(found);
  std::wstring text;
  int exitCode = 0;
  if (RunTool(tool, {L"--version"}, text, exitCode) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  output->setVal(text);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring sigtool, mainFile, dailyFile;
  const int rc = DefinitionTools(sigtool, mainFile, dailyFile);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring mainVersion, dailyVersion;
  if (DefinitionValue(sigtool, mainFile, kVersionLabel, mainVersion) < 0 ||
      DefinitionValue(sigtool, dailyFile, kVersionLabel, dailyVersion) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(mainVersion + L"." + dailyVersion);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring sigtool, mainFile, dailyFile;
  const int rc = DefinitionTools(sigtool, mainFile, dailyFile);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring built;
  if (DefinitionValue(sigtool, dailyFile, kBuildTimeLabel, built) < 0 ||
      built.size() < kBuildDateLength)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime date;
  // A text that gives no whole date (a field missing) fails as well.
  if (typeTime::parseString(built.substr(0, kBuildDateLength).c_str(), L"D.M.Y.G.G", L" ", date,
                            true) < 0 ||
      !date.isValid())
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetDataFileSignatures) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring sigtool, mainFile, dailyFile;
  const int rc = DefinitionTools(sigtool, mainFile, dailyFile);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring mainCount, dailyCount;
  if (DefinitionValue(sigtool, mainFile, kSignaturesLabel, mainCount) < 0 ||
      DefinitionValue(sigtool, dailyFile, kSignaturesLabel, dailyCount) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int64_t sum = static_cast<int64_t>(CStringUtils::StrToI32(mainCount)) +
                      static_cast<int64_t>(CStringUtils::StrToI32(dailyCount));
  output->setVal(CStringUtils::I64ToStr(sum));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_VirusDefUpdate) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring tool;
  const int found = EngineTool(kFreshclam, PRC_ERR_GENERAL, tool);
  if (found < 0) return PELUX_FUNNEL(found);
  std::wstring text;
  int exitCode = 0;
  if (RunTool(tool, {L"--quiet"}, text, exitCode) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int result;
  switch (exitCode) {
    case 0:  // updated
      result = 0;
      break;
    case 1:  // already up to date
      result = 1;
      break;
    case 52:  // no connection to the update server
    case 58:  // the server's database cannot be read
      result = -2;
      break;
    default:
      result = -1;
      break;
  }
  output->addMapVal(std::wstring(kUpdateResult), result);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_Scan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty paths;
  const int read = ReadPathsToScanWithoutCleaning(input, paths);
  if (read < 0) return PELUX_FUNNEL(read);

  std::wstring tool;
  const int found = EngineTool(kClamscan, PRC_ERR_INVALIDSTATE, tool);
  if (found < 0) return PELUX_FUNNEL(found);

  std::vector<std::wstring> args{L"-r", L"-i"};
  AppendPathArguments(paths, args);

  typeTime begin;
  typeTime end;
  std::wstring report;
  int exitCode = 0;
  if (RunTimedTool(tool, args, report, exitCode, begin, end) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  long long infected = 0;
  if (InfectedCount(report, infected) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  AddScanResult(output, begin, end, infected != 0 ? kScanThreatsLeft : kScanClean);
  return PRC_OK;
}
