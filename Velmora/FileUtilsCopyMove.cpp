// Copying and moving files with the system's own tools.

#include "FileUtils.h"

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "ProcessUtils.h"

namespace {

// Runs the tool with the arguments, both output streams captured as one text. A run counts as
// good when it ends with status 0 and prints next to nothing (a warning of 5 characters or
// more is a failure). The paths are data: they reach the tool exactly as given.
bool runFileTool(const wchar_t* tool, const std::vector<std::wstring>& args) {
  std::wstring output;
  int exitCode = -1;
  const int32_t run =
      CProcessUtils::ExecuteVerbatimToText(tool, args, exitCode, &output, &output);
  return run >= 0 && exitCode == 0 && output.size() < 5;
}

}  // namespace

int32_t CFileUtils::CopyFile(const std::wstring& source, const std::wstring& destination,
                             int32_t overwrite) {
  std::vector<std::wstring> args;
  if (overwrite != 0) {
    args.push_back(L"-f");
  } else if (IsFilePresent(destination) == PRC_OK) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  // "--" ends the options: a path that begins with "-" stays a path.
  args.push_back(L"--");
  args.push_back(source);
  args.push_back(destination);
  return PELUX_FUNNEL(runFileTool(L"/bin/cp", args) ? PRC_OK : PRC_ERR_GENERAL);
}

int32_t CFileUtils::MoveFile(const std::wstring& source, const std::wstring& destination,
                             int32_t flag) {
  (void)flag;
  const std::vector<std::wstring> args = {L"--", source, destination};
  return runFileTool(L"/bin/mv", args) ? PRC_OK : PRC_ERR_GENERAL;
}
