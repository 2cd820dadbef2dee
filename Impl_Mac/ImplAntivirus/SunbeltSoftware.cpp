// VIPRE.
#include "SunbeltSoftware.h"

#include <sqlite3.h>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "SQLiteStore.h"
#include "SqliteUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kDefinitionsFile[] =
    L"/Library/Application Support/Sunbelt Software/Vipre/definitions/DefVer.txt";
const wchar_t kStore[] = L"/Library/Application Support/Sunbelt Software/Vipre/storedata";

// Severity of a quarantined object from its risk level.
int SeverityOfRiskLevel(int riskLevel) {
  switch (riskLevel) {
    case 0:
      return 4;
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return 1;
    default:
      return 0;
  }
}

// The private copy of the store, for one call. Closes it on every path.
class StoreCopy {
 public:
  StoreCopy() = default;
  ~StoreCopy() {
    CSqliteUtils::_sqlite3_finalize(&statement);
    CSqliteUtils::_sqlite3_close(&db);
  }
  StoreCopy(const StoreCopy&) = delete;
  StoreCopy& operator=(const StoreCopy&) = delete;

  // 0, or the copy's code.
  int32_t Open() { return CSqliteUtils::CopySqliteDatabaseToMemory(kStore, &db); }
  // 0, or -1 when the query cannot be prepared.
  int32_t Prepare(const wchar_t* sql) {
    return CSqliteUtils::_sqlite3_prepare(&db, sql, &statement) < 0 ? PRC_ERR_GENERAL : PRC_OK;
  }
  bool Step() {
    last = CSqliteUtils::_sqlite3_step(&statement);
    return last == SQLITE_ROW;
  }

  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  int last = SQLITE_OK;  // the last step's code
};

}  // namespace

extern "C" int Helper_AntivirusImpl_SunbeltSoftware_DataFileParsing(int part,
                                                                   std::wstring& piece) {
  std::wstring text;
  const int32_t rc = CFileUtils::ReadFromTextFile(kDefinitionsFile, text);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring::size_type at;
  switch (part) {
    case 0:
      at = text.find(L',');
      piece = at == std::wstring::npos ? text : text.substr(0, at);
      return PRC_OK;
    case 1:
      at = text.find(L' ');
      piece = at == std::wstring::npos ? text : text.substr(at + 1);
      return PRC_OK;
    default:
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring piece;
  const int rc = Helper_AntivirusImpl_SunbeltSoftware_DataFileParsing(0, piece);
  if (rc < 0) return PELUX_FUNNEL(rc);
  output->setVal(piece);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring piece;
  int rc = Helper_AntivirusImpl_SunbeltSoftware_DataFileParsing(1, piece);
  if (rc < 0) return PELUX_FUNNEL(rc);
  typeTime time;
  rc = typeTime::parseString(piece.c_str(), L"Y.M.D.H.m.S", L"-T:", time, true);
  if (rc < 0) return PELUX_FUNNEL(rc);
  CGeneralUtils::ConvertTypeTimeFromGMTToLocalTime(time);
  output->setVal(time);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  StoreCopy store;
  int32_t rc = store.Open();
  if (rc < 0) return PELUX_FUNNEL(rc);
  rc = store.Prepare(L"SELECT ZENGINEVERSION FROM ZENGINEINFORMATION");
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring text;
  if (store.Step()) text = CSqliteUtils::_sqlite3_column_text(&store.statement, 0);
  if (text.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(text);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetThreatLogEx) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const ThreatLogFilter filter = ReadThreatLogFilter(input);

  StoreCopy store;
  int32_t rc = store.Open();
  if (rc < 0) return PELUX_FUNNEL(rc);
  rc = store.Prepare(
      L"SELECT ZRISKLEVEL,ZDATEADDED,ZTHREATNAME,ZORIGINALLOCATION FROM ZQUARANTINEDOBJECT");
  if (rc < 0) return PELUX_FUNNEL(rc);

  // Stays empty, not an empty vector, when no record is kept.
  typeProperty threats;
  size_t kept = 0;
  while (store.Step() && kept < CSQLiteStore::kMaxRows) {
    const int severity =
        SeverityOfRiskLevel(CSqliteUtils::_sqlite3_column_int(&store.statement, 0));
    typeTime added;
    CAppleUtils::CF_GetTypeTimeFromAbsoluteTime(
        CSqliteUtils::_sqlite3_column_text(&store.statement, 1), added);
    if (filter.action != -1 && filter.action != kActionQuarantined) continue;
    if (filter.severity != -1 && filter.severity != severity) continue;
    if (filter.since.getYear() != 0 && filter.since > added) continue;

    typeProperty record;
    record.addMapVal(std::wstring(kThreatName),
                     CSqliteUtils::_sqlite3_column_text(&store.statement, 2));
    record.addMapVal(std::wstring(kThreatLocation),
                     CSqliteUtils::_sqlite3_column_text(&store.statement, 3));
    record.addMapVal(std::wstring(kActionTaken), static_cast<int>(kActionQuarantined));
    record.addMapVal(std::wstring(kThreatIdentifiedTime), added);
    record.addMapVal(std::wstring(kThreatType), static_cast<int>(kThreatFromQuarantine));
    threats.addVecVal(record);
    ++kept;
  }
  // A log cut short (past the budget of work or of rows, or a damaged store) is no log.
  if (store.last != SQLITE_DONE) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addMapVal(std::wstring(kThreats), threats);
  return PRC_OK;
}
