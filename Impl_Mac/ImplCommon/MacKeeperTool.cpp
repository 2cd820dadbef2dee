// MacKeeper's command line: finding the executable and asking it one command.
#include "MacKeeperTool.h"

#include "AppleUtils.h"
#include "LogUtils.h"
#include "Pelux_Defs.h"
#include "ProductTools.h"

namespace Pelux {
namespace tools {

namespace {

const wchar_t kBundleId[] = L"com.zeobit.MacKeeper";
const wchar_t kExecutable[] = L"/Contents/MacOS/MacKeeper";

}  // namespace

std::vector<std::wstring> MacKeeperCommandArguments(const wchar_t* command) {
  return {L"-", L"--command", command};
}

int FindMacKeeperExecutable(std::wstring& executable) {
  std::wstring application;
  const int rc = CAppleUtils::GetAppPathInApplicationsByBundleId(kBundleId, application);
  if (rc < 0) return rc;
  const std::wstring path = application + kExecutable;
  if (!MayRunAsRoot(path)) {
    if (CLogUtils* log = CLogUtils::getInstance())
      log->Log(L"Not run as root, another user could replace it: %ls", 1, path.c_str());
    return PRC_ERR_NOT_FOUND;
  }
  executable = path;
  return PRC_OK;
}

int AskMacKeeper(const std::vector<std::wstring>& arguments, std::wstring& executable,
                 std::wstring& reply) {
  const int rc = FindMacKeeperExecutable(executable);
  if (rc < 0) return rc;
  return RunExecutable(executable, arguments, reply) ? PRC_OK : PRC_ERR_GENERAL;
}

}  // namespace tools
}  // namespace Pelux
