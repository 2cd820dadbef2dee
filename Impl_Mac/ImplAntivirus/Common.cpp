// The common, table-driven antivirus implementations.
#include "Common.h"

#include <sqlite3.h>

#include <ctime>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "ProcessUtils.h"
#include "SQLiteStore.h"
#include "SqliteUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kModuleVersion[] = L"3.6.7336.2";

const wchar_t kBundleId[] = L"PRODUCT_BUNDLE_ID";
const wchar_t kPath[] = L"PATH";
const wchar_t kRtpProcesses[] = L"PRODUCT_RTP_PROCESSES";
const wchar_t kDataFiles[] = L"PRODUCT_DATA_FILES";
const wchar_t kSqlitePath[] = L"SQLite_PATH_FILE";
const wchar_t kSqliteTable[] = L"SQLite_TABLE_NAME";
const wchar_t kSqliteSelect[] = L"SQLite_COLUMN_SELECT_NAME";
const wchar_t kSqliteFromName[] = L"SQLite_COLUMN_FROM_NAME";
const wchar_t kSqliteFromValue[] = L"SQLite_COLUMN_FROM_VALUE";
const wchar_t kThreatNameColumn[] = L"SQLite_THREAT_NAME";
const wchar_t kThreatTimeColumn[] = L"SQLite_THREAT_TIME";
const wchar_t kThreatPathColumn[] = L"SQLite_THREAT_PATH";
const wchar_t kThreatActionColumn[] = L"SQLite_THREAT_ACTIONTAKEN";
const wchar_t kActionWords[] = L"ACTION_TAKEN_VALUE";
const wchar_t kTimeShift[] = L"TIME_SHIFT";

const int kMapKind = 6;
const size_t kActionWordCount = 5;

// Reads the text parameters in order; the first that cannot be read gives -4 when the input is
// not a map, else -1.
int32_t ReadTexts(const typeProperty* input, const std::vector<const wchar_t*>& keys,
                  std::vector<std::wstring>& values) {
  if (input == nullptr || input->getType() != kMapKind) return PRC_ERR_INVALIDSTATE;
  values.assign(keys.size(), std::wstring());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (input->getMapVal(std::wstring(keys[i]), values[i]) != PRC_OK) return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

// An optional text parameter; empty when missing or not text.
std::wstring OptionalText(const typeProperty* input, const wchar_t* key) {
  std::wstring value;
  if (input != nullptr && input->getMapVal(std::wstring(key), value) != PRC_OK) value.clear();
  return value;
}

// The column number a threat-column parameter names (text that is no number counts as 0).
int ColumnNumber(const std::wstring& parameter) { return CStringUtils::StrToI32(parameter); }

}  // namespace

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersion) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersion, productId,
                                  securityInterfaceId, methodId, version, input, output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersionAppendSymbols) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersionAppendSymbol, productId,
                                  securityInterfaceId, methodId, version, input, output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersionForPrefPane) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersionForPrefPane, productId,
                                  securityInterfaceId, methodId, version, input, output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersionAppendSymbols_WithMultiPRODUCTBUNDLEID) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty rows;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  int count = 0;
  rows.getVecSize(count);
  std::vector<typeProperty> adjusted;
  bool qualified = false;
  for (int i = 0; i < count; ++i) {
    typeProperty row;
    if (!qualified) {
      hash_map<std::wstring, typeProperty> map;
      if (rows.getVecVal(i, map) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
      row.setVal(map);
      std::wstring ids;
      if (row.getMapVal(std::wstring(kBundleId), ids) == PRC_OK) {
        const std::vector<std::wstring> items = SplitList(ids);
        if (!items.empty()) {
          row.addMapVal(std::wstring(kBundleId), items.front());
          qualified = true;
        }
      }
    } else {
      rows.getVecVal(i, row);
    }
    adjusted.push_back(row);
  }
  if (!qualified) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(
      CAppleUtils::GetProductVersionAppendSymbol(typeProperty(adjusted), *output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetValueFromPList) {
  const int32_t rc = CAppleUtils::GetValueFromPlistByDirectPath(input, output);
  if (rc < 0) return PELUX_FUNNEL(rc);
  return PELUX_FUNNEL(CGeneralUtils::StandardlizeOuputOfReturnningMethod(input, output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetModuleVersion) {
  if (output != nullptr) output->setVal(std::wstring(kModuleVersion));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetDataFileDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring path;
  if (input == nullptr || input->getMapVal(std::wstring(kPath), path) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CStringUtils::EnsurePathFormat(path);
  output->addVecVal(path);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_IsRTPEnabled) {
  return WriteListedProcessState(productId, securityInterfaceId, methodId, version, input,
                                 kRtpProcesses, output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty rows;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int count = 0;
  rows.getVecSize(count);
  for (int i = 0; i < count; ++i) {
    hash_map<std::wstring, typeProperty> map;
    if (rows.getVecVal(i, map) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    typeProperty row(map);
    std::wstring files;
    if (row.getMapVal(std::wstring(kDataFiles), files) != PRC_OK) continue;
    for (const std::wstring& file : SplitList(files)) {
      typeTime time;
      if (CFileUtils::Modtime(file, time) == PRC_OK) {
        output->setVal(time);
        return PRC_OK;
      }
    }
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetValueFromSQLite) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> values;
  const int32_t read = ReadTexts(
      input, {kSqlitePath, kSqliteTable, kSqliteSelect, kSqliteFromName, kSqliteFromValue}, values);
  if (read < 0) return PELUX_FUNNEL(read);
  const std::wstring& path = values[0];
  const std::wstring& table = values[1];
  const std::wstring& select = values[2];
  const std::wstring& fromName = values[3];
  const std::wstring& fromValue = values[4];

  std::wstring text;
  const int32_t selected =
      CSqliteUtils::SelectFirstTextFromCopy(path, table, select, fromName, fromValue, text);
  if (selected < 0) return PELUX_FUNNEL(selected);
  if (text.empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  output->setVal(text);
  return PELUX_FUNNEL(CGeneralUtils::StandardlizeOuputOfReturnningMethod(input, output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetThreatLogFromSQLite) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> values;
  const int32_t read = ReadTexts(input, {kSqlitePath, kSqliteTable}, values);
  if (read < 0) return PELUX_FUNNEL(read);
  const std::wstring& path = values[0];
  const std::wstring& table = values[1];

  const std::wstring nameColumn = OptionalText(input, kThreatNameColumn);
  const std::wstring timeColumn = OptionalText(input, kThreatTimeColumn);
  const std::wstring pathColumn = OptionalText(input, kThreatPathColumn);
  const std::wstring actionColumn = OptionalText(input, kThreatActionColumn);
  const std::vector<std::wstring> actionWords = SplitList(OptionalText(input, kActionWords));
  const int64_t timeShift = CStringUtils::StrToI64(OptionalText(input, kTimeShift));
  if (actionWords.size() < kActionWordCount) return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);

  sqlite3* db = nullptr;
  if (CSqliteUtils::CopySqliteDatabaseToMemory(path, &db) < 0) {
    CSqliteUtils::_sqlite3_close(&db);
    return PELUX_FUNNEL(PRC_ERR_DBACCESS);
  }
  sqlite3_stmt* statement = nullptr;
  const std::wstring sql = L"SELECT * FROM " + CSqliteUtils::QuoteIdentifier(table);
  if (CSqliteUtils::_sqlite3_prepare(&db, sql, &statement) < 0) {
    CSqliteUtils::_sqlite3_finalize(&statement);
    CSqliteUtils::_sqlite3_close(&db);
    return PELUX_FUNNEL(PRC_ERR_DBACCESS);
  }

  std::vector<typeProperty> records;
  int step;
  while ((step = CSqliteUtils::_sqlite3_step(&statement)) == SQLITE_ROW &&
         records.size() < CSQLiteStore::kMaxRows) {
    typeProperty record;
    record.changeTypeToMap();
    if (!timeColumn.empty()) {
      const std::wstring cell =
          CSqliteUtils::_sqlite3_column_text(&statement, ColumnNumber(timeColumn));
      if (!cell.empty()) {
        const time_t seconds = static_cast<time_t>(CStringUtils::StrToI64(cell) + timeShift);
        record.addMapVal(std::wstring(kThreatIdentifiedTime), typeTime(seconds));
      }
    }
    if (!actionColumn.empty()) {
      const std::wstring cell =
          CSqliteUtils::_sqlite3_column_text(&statement, ColumnNumber(actionColumn));
      if (!cell.empty()) {
        int action = kActionOther;
        for (size_t i = 0; i < kActionWordCount; ++i) {
          if (cell == actionWords[i]) {
            action = static_cast<int>(i);
            break;
          }
        }
        record.addMapVal(std::wstring(kActionTaken), action);
      }
    }
    if (!nameColumn.empty()) {
      const std::wstring cell =
          CSqliteUtils::_sqlite3_column_text(&statement, ColumnNumber(nameColumn));
      if (!cell.empty()) record.addMapVal(std::wstring(kThreatName), cell);
    }
    if (!pathColumn.empty()) {
      const std::wstring cell =
          CSqliteUtils::_sqlite3_column_text(&statement, ColumnNumber(pathColumn));
      if (!cell.empty()) record.addMapVal(std::wstring(kThreatLocation), cell);
    }
    records.push_back(record);
  }
  CSqliteUtils::_sqlite3_finalize(&statement);
  CSqliteUtils::_sqlite3_close(&db);
  // A log cut short (past the budget of work or of rows, or a damaged store) is no log.
  if (step != SQLITE_DONE) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  const std::vector<typeProperty> kept = CGeneralUtils::FilterThreatLog(input, &records);
  output->addMapVal(std::wstring(kThreats), kept);
  return PRC_OK;
}
