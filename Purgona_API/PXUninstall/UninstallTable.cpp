#include "UninstallTable.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "PurgonaUtils.h"
#include "StringUtils.h"

namespace {
enum FunctionIndex : size_t {
#define UNINSTALL_FUNCTION(name, key, text) kFunction_##name,
#include "UninstallTableData.inc"
#undef UNINSTALL_FUNCTION
};
enum FillIndex : size_t {
#define FILL_FUNCTION(name) kFill_##name,
#include "UninstallTableData.inc"
#undef FILL_FUNCTION
};
}  // namespace

const UninstallFunctionInfo kUninstallFunctions[] = {
#define UNINSTALL_FUNCTION(name, key, text) {&name, #name, key, text},
#include "UninstallTableData.inc"
#undef UNINSTALL_FUNCTION
};
const size_t kUninstallFunctionCount = sizeof(kUninstallFunctions) / sizeof(kUninstallFunctions[0]);

const UninstallRow kUninstallRows[] = {
#define UNINSTALL_ROW(fill, id, bottom, top, app, function) {fill, id, bottom, top, app, function},
#include "UninstallTableData.inc"
#undef UNINSTALL_ROW
};
const size_t kUninstallRowCount = sizeof(kUninstallRows) / sizeof(kUninstallRows[0]);

const UninstallFillFunction kUninstallFillFunctions[] = {
#define FILL_FUNCTION(name) &name,
#include "UninstallTableData.inc"
#undef FILL_FUNCTION
};
const char* const kUninstallFillNames[] = {
#define FILL_FUNCTION(name) #name,
#include "UninstallTableData.inc"
#undef FILL_FUNCTION
};
const size_t kUninstallFillCount = sizeof(kUninstallFillFunctions) / sizeof(kUninstallFillFunctions[0]);

int32_t FillUninstallEntries(size_t fill, PXDatabaseMap& entries) {
  size_t i = 0;
  while (i < kUninstallRowCount) {
    if (kUninstallRows[i].fill != fill) {
      ++i;
      continue;
    }
    // Consecutive rows of one id form its list, in row order.
    int32_t id = kUninstallRows[i].productId;
    std::vector<PXVersionUninstall> list;
    for (; i < kUninstallRowCount && kUninstallRows[i].fill == fill && kUninstallRows[i].productId == id; ++i) {
      const UninstallRow& row = kUninstallRows[i];
      list.emplace_back(row.bottomVersion, row.topVersion, kUninstallFunctions[row.function].function, row.appID);
    }
    entries.insert(std::make_pair(id, std::move(list)));  // never replaces an earlier list
  }
  return 0;
}

int32_t RunUninstallFunction(size_t function) {
  const UninstallFunctionInfo& info = kUninstallFunctions[function];
  // Written as text, never as a format.
  std::string line = "Calling Uninstall for " + CStringUtils::WStringToString(info.displayText) + "\n";
  fputs(line.c_str(), stdout);
  return CGeneralUtils::UninstallProduct(info.scriptKey);
}

extern "C" {
#define FILL_FUNCTION(name) \
  int32_t name(PXDatabaseMap& entries) { return FillUninstallEntries(kFill_##name, entries); }
#define UNINSTALL_FUNCTION(name, key, text) \
  int32_t name(void*) { return RunUninstallFunction(kFunction_##name); }
#include "UninstallTableData.inc"
#undef FILL_FUNCTION
#undef UNINSTALL_FUNCTION
}
