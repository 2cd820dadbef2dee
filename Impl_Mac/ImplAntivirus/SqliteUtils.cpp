// SQLite wrappers on wide strings and the private copies of other products' databases.
#include "SqliteUtils.h"

#include <sqlite3.h>

#include <cerrno>
#include <string>

#include "ErrorInfo.h"
#include "SQLiteStore.h"
#include "StringUtils.h"

namespace Pelux {

namespace {

// A path, a statement or a key as SQLite takes it. Text with no UTF-8 form (half a surrogate
// pair, a NUL) is refused: its lenient narrowing, the empty text, opens a fresh temporary
// database in place of the file, runs no statement at all with success, and binds the key ''.
bool Narrow(const std::wstring& text, std::string& narrow) { return CStringUtils::EncodeUtf8Strict(text, narrow); }

// Copies the "main" database of `source` into the "main" database of `destination` in one step
// and gives the translated error code the destination holds afterwards (for a backup object
// that could not be made, the error its making left on the destination).
int32_t BackUp(sqlite3* destination, sqlite3* source) {
  sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
  if (backup != nullptr) {
    sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
  }
  return CSqliteUtils::ConvertSqliteError(sqlite3_errcode(destination));
}

bool ColumnInRange(sqlite3_stmt* statement, int column) {
  return statement != nullptr && column >= 0 && column < sqlite3_column_count(statement);
}

}  // namespace

int32_t CSqliteUtils::ConvertSqliteError(int sqliteCode) {
  switch (sqliteCode & 0xff) {
    case SQLITE_OK:
      return PRC_OK;
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_AUTH:
      return PRC_ERR_ACCESSDENIED;
    case SQLITE_NOMEM:
      return PRC_ERR_ACCESSVIOLATION;
    case SQLITE_READONLY:
    case SQLITE_IOERR:
      return PRC_ERR_IO_ERROR;
    case SQLITE_CORRUPT:
      return PRC_ERR_INVALIDSTATE;
    default:
      return PRC_ERR_GENERAL;
  }
}

int32_t CSqliteUtils::_sqlite3_open(const std::wstring& path, sqlite3** db) {
  std::string narrow;
  if (db == nullptr || !Narrow(path, narrow)) return PRC_ERR_INVALIDARGS;
  return ConvertSqliteError(sqlite3_open(narrow.c_str(), db));
}

void CSqliteUtils::_sqlite3_close(sqlite3** db) {
  if (db == nullptr || *db == nullptr) return;
  sqlite3_close(*db);
  *db = nullptr;
}

int32_t CSqliteUtils::_sqlite3_prepare(sqlite3** db, const std::wstring& sql,
                                       sqlite3_stmt** statement) {
  if (db == nullptr || statement == nullptr) return PRC_ERR_INVALIDARGS;
  *statement = nullptr;
  std::string narrow;
  if (!Narrow(sql, narrow)) return PRC_ERR_INVALIDARGS;
  CSQLiteStore::NewBudget();  // reading the schema runs statements too
  return ConvertSqliteError(sqlite3_prepare_v2(*db, narrow.c_str(), -1, statement, nullptr));
}

int32_t CSqliteUtils::_sqlite3_step(sqlite3_stmt** statement) {
  if (statement == nullptr || *statement == nullptr) return SQLITE_MISUSE;
  return CSQLiteStore::Step(*statement);
}

int32_t CSqliteUtils::_sqlite3_finalize(sqlite3_stmt** statement) {
  if (statement == nullptr) return SQLITE_MISUSE;
  const int rc = sqlite3_finalize(*statement);
  *statement = nullptr;
  return rc;
}

std::wstring CSqliteUtils::_sqlite3_column_text(sqlite3_stmt** statement, int column) {
  if (statement == nullptr || !ColumnInRange(*statement, column)) return std::wstring();
  const unsigned char* text = sqlite3_column_text(*statement, column);
  if (text == nullptr) return std::wstring();
  const int length = sqlite3_column_bytes(*statement, column);
  return CStringUtils::StringToWString(
      std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

int32_t CSqliteUtils::_sqlite3_column_int(sqlite3_stmt** statement, int column) {
  if (statement == nullptr || !ColumnInRange(*statement, column)) return 0;
  return sqlite3_column_int(*statement, column);
}

int64_t CSqliteUtils::_sqlite3_column_int64(sqlite3_stmt** statement, int column) {
  if (statement == nullptr || !ColumnInRange(*statement, column)) return 0;
  return sqlite3_column_int64(*statement, column);
}

int32_t CSqliteUtils::_sqlite3_exec(sqlite3** db, const std::wstring& sql) {
  std::string narrow;
  if (db == nullptr || !Narrow(sql, narrow)) return PRC_ERR_INVALIDARGS;
  CSQLiteStore::NewBudget();
  return ConvertSqliteError(sqlite3_exec(*db, narrow.c_str(), nullptr, nullptr, nullptr));
}

int32_t CSqliteUtils::_sqlite3_errcode(sqlite3* db) {
  return ConvertSqliteError(sqlite3_errcode(db));
}

int32_t CSqliteUtils::CopySqliteDatabaseToMemory(const std::wstring& path, sqlite3** db) {
  std::string narrow;
  if (db == nullptr || !Narrow(path, narrow)) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int32_t result = PELUX_FUNNEL(ConvertSqliteError(CSQLiteStore::OpenPrivate(db)));
  if (result < 0) return result;

  // The product's file is read once into the private database: a missing one is never
  // created, and a link, a folder, a pipe or a device at the path is refused without waiting.
  int fileError = 0;
  const int rc = CSQLiteStore::Load(*db, narrow, false, fileError);
  if (fileError != 0) {
    return PELUX_FUNNEL(fileError == ENOENT || fileError == ENOTDIR ? PRC_ERR_NOT_FOUND
                        : fileError == EACCES                       ? PRC_ERR_ACCESSDENIED
                                                                    : PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(ConvertSqliteError(rc));
}

int32_t CSqliteUtils::CopySqliteDatabaseToFile(sqlite3** db, const std::wstring& path) {
  std::string narrow;
  if (db == nullptr || *db == nullptr || !Narrow(path, narrow)) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  sqlite3* file = nullptr;
  int32_t result = PELUX_FUNNEL(ConvertSqliteError(sqlite3_open_v2(
      narrow.c_str(), &file,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr)));
  if (result >= 0) result = BackUp(file, *db);
  if (file != nullptr) sqlite3_close(file);
  return PELUX_FUNNEL(result);
}

std::wstring CSqliteUtils::QuoteIdentifier(const std::wstring& name) {
  std::wstring quoted = L"\"";
  for (wchar_t c : name) {
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  return quoted + L"\"";
}

int32_t CSqliteUtils::SelectFirstTextFromCopy(const std::wstring& path, const std::wstring& table,
                                              const std::wstring& column,
                                              const std::wstring& keyColumn,
                                              const std::wstring& key, std::wstring& text) {
  text.clear();
  sqlite3* db = nullptr;
  if (CopySqliteDatabaseToMemory(path, &db) < 0) {
    _sqlite3_close(&db);
    return PRC_ERR_NOT_FOUND;
  }
  sqlite3_stmt* statement = nullptr;
  const std::wstring sql = L"SELECT " + QuoteIdentifier(column) + L" FROM " +
                           QuoteIdentifier(table) + L" WHERE " + QuoteIdentifier(keyColumn) +
                           L" = ?1";
  std::string boundKey;
  if (!Narrow(key, boundKey)) {
    _sqlite3_close(&db);
    return PRC_ERR_INVALIDARGS;
  }
  if (_sqlite3_prepare(&db, sql, &statement) < 0 ||
      sqlite3_bind_text(statement, 1, boundKey.c_str(), static_cast<int>(boundKey.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    _sqlite3_finalize(&statement);
    _sqlite3_close(&db);
    return PRC_ERR_DBACCESS;
  }
  const int step = _sqlite3_step(&statement);
  if (step == SQLITE_ROW) text = _sqlite3_column_text(&statement, 0);
  _sqlite3_finalize(&statement);
  _sqlite3_close(&db);
  // A query stopped on its way (past its budget of work, or on a damaged store) found nothing
  // that can be told apart from a missing row: it fails.
  if (step != SQLITE_ROW && step != SQLITE_DONE) {
    text.clear();
    return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

}  // namespace Pelux
