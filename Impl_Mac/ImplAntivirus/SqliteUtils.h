// The small SQLite layer of the antivirus implementations: wrappers of the SQLite C interface on
// wide strings with the framework's result codes, and the copy of another product's database
// into a private database before anything is asked of it.
//
// The implementations never query a product's own file: CopySqliteDatabaseToMemory reads it once
// into a private database in memory (CSQLiteStore); every statement then runs on the private
// copy, which the caller closes with _sqlite3_close on every path. The product's user can write
// the file, so each statement run through these wrappers has a bounded budget of work, and a
// caller collecting rows stops with -1 past CSQLiteStore::kMaxRows.
//
// Only the two copy functions hand their result to the error funnel; the wrappers report by code
// alone and write no message.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Pelux {

class CSqliteUtils {
 public:
  // SQLite primary result code (extended bits ignored) to framework code: 0 -> 0; PERM, BUSY,
  // LOCKED, AUTH -> -32; NOMEM -> -33; READONLY, IOERR -> -34; CORRUPT -> -4; anything else
  // (ROW and DONE included) -> -1.
  static int32_t ConvertSqliteError(int sqliteCode);

  // A path, an SQL text or a key with no UTF-8 form (half a surrogate pair, a NUL) gives -3
  // below, never the empty text in its place.

  // sqlite3_open of the path (UTF-8): the ordinary read-write open, which creates a missing file.
  static int32_t _sqlite3_open(const std::wstring& path, sqlite3** db);
  // Closes a non-null handle (the library's answer is ignored) and sets it to null.
  static void _sqlite3_close(sqlite3** db);
  // Compiles the whole SQL text. Translated code; on failure the statement handle is null.
  static int32_t _sqlite3_prepare(sqlite3** db, const std::wstring& sql, sqlite3_stmt** statement);
  // SQLite's own code: 100 for a row, 101 at the end, SQLITE_INTERRUPT (9) for a statement
  // past its budget of work. A null statement gives SQLITE_MISUSE.
  static int32_t _sqlite3_step(sqlite3_stmt** statement);
  // SQLite's own code; the handle becomes null.
  static int32_t _sqlite3_finalize(sqlite3_stmt** statement);
  // The cell as text; empty for NULL, a null statement or a column number out of range.
  static std::wstring _sqlite3_column_text(sqlite3_stmt** statement, int column);
  // The cell as an integer; 0 for a null statement or a column number out of range.
  static int32_t _sqlite3_column_int(sqlite3_stmt** statement, int column);
  static int64_t _sqlite3_column_int64(sqlite3_stmt** statement, int column);
  // Runs the SQL text without callback or message. Translated code.
  static int32_t _sqlite3_exec(sqlite3** db, const std::wstring& sql);
  // The connection's last error, translated.
  static int32_t _sqlite3_errcode(sqlite3* db);

  // Copies the database file at `path` into a new private database in memory, left open in
  // `*db` (a writable copy; nothing of it is ever written on disk). The file is read once
  // through one descriptor (CSQLiteStore::Load), is never created and is closed before the call
  // returns; a link, a folder, a pipe, a device or a file above CSQLiteStore::kMaxStoreSize at
  // the path is refused (-1). -6 when the file (or its folder) does not exist, -32 when it may
  // not be read; otherwise the translated code of the private database after the copy (-1 for
  // a file that is no database). The private database stays open in `*db` also on failure:
  // the caller closes it (`*db` is left untouched when the path has no UTF-8 form). Funnel.
  static int32_t CopySqliteDatabaseToMemory(const std::wstring& path, sqlite3** db);
  // Copies the open database into the file at `path` (created when missing; a link at the path
  // is refused). Translated code of the file's connection. Funnel.
  static int32_t CopySqliteDatabaseToFile(sqlite3** db, const std::wstring& path);

  // A table or column name as an SQL quoted identifier: in double quotes, each double quote
  // inside doubled, so that no name can end the identifier and add SQL of its own.
  static std::wstring QuoteIdentifier(const std::wstring& name);
  // The text of `column` in the first row of `table` whose `keyColumn` equals `key`, asked of a
  // private copy of the database at `path`. The names enter the statement as quoted
  // identifiers, the key as a bound parameter. 0 with `text` (empty for a NULL cell or no row);
  // -6 when the copy fails, -16 when the statement cannot be prepared, -3 for a key with no
  // UTF-8 form, -1 when it stops on its
  // way (past its budget of work, or on a damaged store). The copy is closed on every path.
  static int32_t SelectFirstTextFromCopy(const std::wstring& path, const std::wstring& table,
                                         const std::wstring& column,
                                         const std::wstring& keyColumn, const std::wstring& key,
                                         std::wstring& text);
};

}  // namespace Pelux

using Pelux::CSqliteUtils;
