// CSQLiteStore: another product's SQLite store read into memory, and the statement budget.
#include "SQLiteStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "FileUtils.h"

namespace Pelux {

namespace {

// The handler runs every kStepsPerCheck virtual-machine steps of the statement running on the
// thread; the budget counts those runs down.
const int kStepsPerCheck = 1000;
const long long kChecksPerStatement = CSQLiteStore::kMaxStatementSteps / kStepsPerCheck;

thread_local long long t_checksLeft = kChecksPerStatement;

// A non-zero answer interrupts the statement (SQLITE_INTERRUPT). A statement that never returns
// a row (a count over an endless recursive view) is stopped here too.
int SpendBudget(void*) { return --t_checksLeft < 0 ? 1 : 0; }

}  // namespace

int CSQLiteStore::OpenPrivate(sqlite3** db) {
  const int rc = sqlite3_open_v2(":memory:", db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  if (rc != SQLITE_OK) return rc;
  Bound(*db);
  if (!Harden(*db)) return SQLITE_ERROR;
  // Sorts and temporary tables stay in memory too: a private copy writes nothing on disk.
  NewBudget();
  return sqlite3_exec(*db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
}

int CSQLiteStore::Load(sqlite3* db, const std::string& path, bool readOnly, int& fileError) {
  std::string bytes;
  fileError = CFileUtils::ReadRegularFile(path, LinkPolicy::NoFollow, bytes, kMaxStoreSize);
  if (fileError != 0) return SQLITE_CANTOPEN;

  // SQLite takes the content in a buffer of its own allocator, which it frees on close (and on
  // a failed deserialize). An empty file is an empty database.
  unsigned char* content = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() + 1));
  if (content == nullptr) return SQLITE_NOMEM;
  std::memcpy(content, bytes.data(), bytes.size());
  const unsigned flags = SQLITE_DESERIALIZE_FREEONCLOSE |
                         (readOnly ? SQLITE_DESERIALIZE_READONLY : SQLITE_DESERIALIZE_RESIZEABLE);
  const sqlite3_int64 size = static_cast<sqlite3_int64>(bytes.size());
  int rc = sqlite3_deserialize(db, "main", content, size, size, flags);
  if (rc != SQLITE_OK) return rc;
  if (!readOnly) {
    sqlite3_int64 limit = static_cast<sqlite3_int64>(kMaxStoreSize);
    sqlite3_file_control(db, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
  }
  // Whatever is no database (a text, a damaged header) is refused now, as opening it would.
  NewBudget();
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  return rc;
}

void CSQLiteStore::Bound(sqlite3* db) {
  sqlite3_progress_handler(db, kStepsPerCheck, SpendBudget, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxStoreSize));
}

bool CSQLiteStore::Harden(sqlite3* db) {
  int defensive = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
      defensive != 1) {
    return false;
  }
  int trusted = 1;
  return sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) == SQLITE_OK &&
         trusted == 0;
}

int CSQLiteStore::Step(sqlite3_stmt* statement) {
  if (sqlite3_stmt_busy(statement) == 0) NewBudget();
  return sqlite3_step(statement);
}

void CSQLiteStore::NewBudget() { t_checksLeft = kChecksPerStatement; }

}  // namespace Pelux
