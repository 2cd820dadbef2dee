// Sophos Anti-Virus.
#include "Sophos.h"

#include <string>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kScannerName[] = L"sweep";

const wchar_t kIdeFolder[] = L"/Library/Application Support/Sophos Anti-Virus/IDE/";
const wchar_t kIdeSuffix[] = L".ide";
const wchar_t kRealTimeProcess[] = L"SophosAntiVirus";
const wchar_t kPreferences[] = L"/Library/Preferences/com.sophos.sav.plist";
const wchar_t kAutoLaunch[] = L"\\sAutoLaunch";  // keys of a property-list tree carry the tag
const wchar_t kTrue[] = L"\\b1";
const wchar_t kUpdaterPreferences[] = L"/Library/Sophos Anti-Virus/sau.plist";

const wchar_t kNoViruses[] = L"No viruses were discovered.";

// Runs the scanner, found as an executable file in a command folder, with the arguments and
// takes its standard output. False when it cannot run.
bool RunScanner(const std::vector<std::wstring>& arguments, std::wstring& output) {
  const std::wstring scanner = FindInCommandFolders(kScannerName, &IsExecutableFile);
  if (scanner.empty()) return false;
  return RunExecutable(scanner, arguments, output);
}

// The scanner's version text: 0, or -1 when it cannot run or says nothing.
int32_t VersionText(std::wstring& text) {
  if (!RunScanner({L"-v"}, text) || text.empty()) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The value of a field of the version text: after the marker and the next ": ", up to the end of
// the line.
std::wstring Field(const std::wstring& text, const std::wstring& marker) {
  return CStringUtils::ParseSubstringFromString(text, marker, L": ", L"\n");
}

int32_t WriteField(const wchar_t* marker, typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (VersionText(text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring value = Field(text, marker);
  if (value.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(value);
  return PRC_OK;
}

}  // namespace

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_GetDataFileVersion) {
  return PELUX_FUNNEL(WriteField(L"Virus data version", output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_GetEngineVersion) {
  return PELUX_FUNNEL(WriteField(L"Engine version", output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_GetDataFileSignature) {
  return PELUX_FUNNEL(WriteField(L"Total viruses", output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (VersionText(text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // With several data files listed, the last one's date counts.
  const std::wstring::size_type last = text.rfind(L"Data file type");
  const std::wstring value = last != std::wstring::npos
                                 ? Field(text.substr(last), L"Data file date")
                                 : Field(text, L"Released");
  if (value.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime date;
  if (typeTime::parseString(value.c_str(), L"D.M.Y.H.m.S", L" ,:", date, true) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> names;
  if (CFileUtils::GetDirectoryList(kIdeFolder, names) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (const std::wstring& name : names) {
    if (!CStringUtils::EndsWith(name, kIdeSuffix, 0)) continue;
    typeTime modified;
    if (CFileUtils::Modtime(kIdeFolder + name, modified) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    output->setVal(modified);
    return PRC_OK;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_FileScan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<typeProperty> paths;
  int clean = 0;
  if (input == nullptr || input->getMapVal(std::wstring(kScanPaths), paths) != PRC_OK ||
      input->getMapVal(std::wstring(kScanAndClean), clean) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (clean == 1) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);

  std::vector<std::wstring> arguments{L"-archive"};
  for (const typeProperty& element : paths) {
    std::wstring path;
    if (element.getVal(path) != PRC_OK) path.clear();
    // Tested as the scanner gets it, so a leading "~" names the same file for both.
    const std::wstring argument = PathArgument(path);
    if (path.empty() || CFileUtils::IsFilePresent(argument) != PRC_OK)
      return PELUX_FUNNEL(PRC_ERR_INVALIDPATH);
    arguments.push_back(argument);
  }

  typeTime begin;
  begin.getCurrentTime();
  std::wstring report;
  if (!RunScanner(arguments, report)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime end;
  end.getCurrentTime();

  AddScanResult(output, begin, end,
                report.find(kNoViruses) != std::wstring::npos ? kScanClean : kScanThreatsLeft);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int pid = -1;
  if (CProcessUtils::GetProcessIdByName(kRealTimeProcess, pid, false, true) < 0) {
    output->setVal(0);
    return PRC_OK;
  }
  if (CFileUtils::IsFilePresent(kPreferences) != PRC_OK) {
    output->setVal(1);
    return PRC_OK;
  }
  typeProperty tree;
  if (CAppleUtils::ReadPlistFileToTypePropertyTree(kPreferences, tree) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring autoLaunch;
  if (tree.getMapVal(std::wstring(kAutoLaunch), autoLaunch) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(autoLaunch == kTrue ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_GetUpdateURL) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (CFileUtils::IsFilePresent(kUpdaterPreferences) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring address;
  if (CAppleUtils::CF_GetPListInfo(kUpdaterPreferences, L"URL", address) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(address);
  return PRC_OK;
}
