// CAppleUtils: paths beside the running executable.
#include <cstdint>
#include <string>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "ExecutablePath.h"
#include "FileUtils.h"
#include "StringUtils.h"

int32_t CAppleUtils::AppendToExecutablePath(std::wstring& path) {
  // Room for a path of 1024 bytes and its terminator.
  char executable[1025];
  uint32_t size = sizeof(executable);
  if (_NSGetExecutablePath(executable, &size) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::wstring folder;
  if (CFileUtils::Dirname(CStringUtils::StringToWString(std::string(executable)), folder) !=
      PRC_OK) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  CStringUtils::EnsurePathFormat(folder);
  path = folder + path;
  return PRC_OK;
}
