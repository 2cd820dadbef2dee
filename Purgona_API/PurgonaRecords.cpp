// The uninstaller's process-wide settings and outcome, and the text copies that fill its records.
#include "PurgonaRecords.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

bool g_bPrintProgressFlag = false;

std::string res = "initial";
std::string g_sUninstallScriptPath;
std::string g_sExcludedFilePath;

// malloc, not new: the copies end up in records that C hosts hold, and a failed allocation must
// give a null text rather than an exception crossing the C interface.
void CreateCharPt(char** target, std::string text) {
  if (target == nullptr) return;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  *target = copy;
}

void CreateCharPt(wchar_t** target, std::wstring text, int) {
  if (target == nullptr) return;
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  *target = copy;
}

void DestroyPt(char** target) {
  if (target == nullptr || *target == nullptr) return;
  std::free(*target);
  // A second release of the same record text is then harmless.
  *target = nullptr;
}
