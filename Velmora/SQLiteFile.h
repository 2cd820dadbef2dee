// One connection to one SQLite database file, with the framework's way of moving values in and
// out of SQL.
//
// Statement parameters and result cells are typeProperty values. Scalars travel as tagged wide
// text: "\i" 64-bit integer, "\d" real (six decimals), "\s" text, "\n" null. A TEXT cell that is
// exactly a time text ("YYYY-MM-DD hh:mm:ss") comes back as a typeTime, a BLOB as a
// typeByteStream. Parameter i of a statement is bound from the value at position i - 1.
//
// Results are 0 on success and -1 (PRC_ERR_GENERAL) on failure, handed to the error funnel,
// unless a member says otherwise. One object is used by one thread at a time; no busy timeout is
// set, so a database locked by another connection fails a statement at once. The databases are
// other products' files: each statement has a budget of work and gives at most
// CSQLiteStore::kMaxRows rows (CSQLiteStore); a statement past either bound fails with -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Property.h"

struct sqlite3;

class CSQLiteFile {
 public:
  // A closed object with empty paths.
  CSQLiteFile();
  // Starts closed; when `other` is open, opens its own connection to the same file. A copy
  // whose open failed is simply closed.
  CSQLiteFile(const CSQLiteFile& other);
  // Closes an open connection; a failing close is not reported.
  ~CSQLiteFile();

  // Opens an existing database file for reading and writing; a missing file is never created,
  // and a path that leads through a link or is no regular file is refused. `libraryPath` is
  // only remembered:
  // the SQLite the library is linked with is always used. -1 when already open (the connection
  // stays) or when the file cannot be opened (the object is closed afterwards). The connection
  // runs defensively: the schema is not trusted (trusted_schema off) and statements cannot
  // corrupt the file on purpose (SQLITE_DBCONFIG_DEFENSIVE).
  int32_t Open(std::wstring databasePath, std::wstring libraryPath);
  // The same, read-only: for reading another product's database. The file is read once
  // through one descriptor into memory (CSQLiteStore::Load: no link in the last component,
  // nothing but a regular file, at most CSQLiteStore::kMaxStoreSize bytes) and the connection
  // works on that copy, which it cannot change.
  int32_t OpenReadOnly(std::wstring databasePath, std::wstring libraryPath);
  // Empties both paths and closes the connection. -1 when not open; -1 when SQLite refuses to
  // close (the object then stays open, with empty paths, and a later Close tries again).
  int32_t Close();
  bool IsOpen() const;
  // Kept for hosts built against it; the SQLite functions are called directly, so there is no
  // table of entry points to clear and this changes nothing.
  void InitFuncPtrsToNull();
  // Logs "SQLite Error: " and the connection's last SQLite message at level 3 (open object and
  // existing log only).
  void LogLastError();
  // The SQLite libraries present at the usual system places. Always 0.
  static int32_t GetSystemSqlite(std::vector<std::wstring>& paths);

  // Compiles the first statement of `sql`, binds `parameters` (values beyond the statement's
  // parameter count are ignored; fewer values fail) and runs it to its end; `rows` gets one
  // vector value per result row, one cell per column. A failure before the statement runs
  // leaves `rows` untouched; a failure while it runs leaves the rows completed before it.
  int32_t ExecuteGeneralStatement(const std::wstring& sql,
                                  const std::vector<typeProperty>& parameters,
                                  std::vector<typeProperty>& rows);
  // The same without parameters; the result rows are thrown away.
  int32_t ExecuteGeneralStatement(std::wstring sql);

  // ---- whole tables ----
  // Table and column names are always written into SQL as quoted identifiers; values are
  // always bound.

  // Every row of the table, in the shape of ExecuteGeneralStatement's rows.
  int32_t ExecuteSelectStatement(const std::wstring& table, std::vector<typeProperty>& rows);
  // Appends the table's column names, in column order, to `names` (not emptied first).
  int32_t GetColumnNamesForTable(const std::wstring& table, std::vector<std::wstring>& names);
  // Inserts one row into all columns of the table (one value per column, in column order).
  int32_t ExecuteInsertStatement(const std::wstring& table,
                                 const std::vector<typeProperty>& values);
  // Inserts one row into the chosen columns (indexes into the table's column list); `values`
  // follows the order of `columns`. An index outside the column list fails with -1.
  int32_t ExecuteInsertStatement(const std::wstring& table,
                                 const std::vector<typeProperty>& values,
                                 const std::vector<int32_t>& columns);
  // Inserts each element of `rows` (a vector value) as one row, each its own statement. An
  // empty `rows` succeeds at once. Rows inserted before a failure stay.
  int32_t ExecuteInsertStatements(const std::wstring& table, const std::vector<typeProperty>& rows);
  int32_t ExecuteInsertStatements(const std::wstring& table, const std::vector<typeProperty>& rows,
                                  const std::vector<int32_t>& columns);
  // Called on the source: runs `createStatement` on `destination`, then copies every row of
  // `table` into the table of the same name there. -4 (PRC_ERR_INVALIDSTATE) when the source
  // read failed because the source database is locked, -1 for every other failure.
  int32_t CopyTableToDatabase(CSQLiteFile& destination, const std::wstring& table,
                              const std::wstring& createStatement);

  // ---- time text "YYYY-MM-DD hh:mm:ss" ----

  // The time's local-zone fields as time text.
  std::wstring ConvertTimeToText(typeTime time);
  // Accepts a text (an optional leading "\s" tag removed) of 19 characters with "-", "-", " ",
  // ":" and ":" at positions 4, 7, 10, 13 and 16, and sets the year, month, day, hours, minutes
  // and seconds of `time` from the digit positions. 0, or -1 (no funnel) with `time` untouched.
  int32_t ParseTextAsTime(std::wstring text, typeTime& time);

  // ---- tagged values ----
  // A set replaces the value with a tagged wide string. A test returns 0 when the value is a
  // wide string of at least 2 characters beginning with the tag, otherwise -1 (no funnel). A get
  // runs the test first: -1 with the output untouched, or 0 with the output written.
  static void SetNULL(typeProperty& p);
  static int32_t IsNULL(const typeProperty& p);
  static void SetString(typeProperty& p, const std::wstring& s);
  static int32_t IsString(const typeProperty& p);
  static int32_t GetString(const typeProperty& p, std::wstring& s);
  static void SetDouble(typeProperty& p, const double& d);
  static int32_t IsDouble(const typeProperty& p);
  static int32_t GetDouble(const typeProperty& p, double& d);
  static void SetI64(typeProperty& p, int64_t v);
  static int32_t IsI64(const typeProperty& p);
  // Its failures pass through the funnel.
  static int32_t GetI64(const typeProperty& p, int64_t& v);
  static void SetI32(typeProperty& p, int32_t v);
  static int32_t IsI32(const typeProperty& p);
  // The low 32 bits of GetI64; its failures pass through the funnel.
  static int32_t GetI32(const typeProperty& p, int32_t& v);

 private:
  // Two objects sharing one connection would close it twice: an object is copied only by the
  // copy constructor, which opens a connection of its own.
  CSQLiteFile& operator=(const CSQLiteFile&) = delete;

  // The shared work of the insert members: one row (`values`) or many (`rows`), into all
  // columns or the chosen ones.
  int32_t InsertRows(const std::wstring& table, const std::vector<typeProperty>* values,
                     const std::vector<typeProperty>* rows, const std::vector<int32_t>* columns);

  // The shared work of Open and OpenReadOnly.
  int32_t OpenWith(const std::wstring& databasePath, const std::wstring& libraryPath,
                   bool forReading);

  std::wstring libraryPath;
  std::wstring databasePath;
  sqlite3* handle;
  bool readOnly;  // opened by OpenReadOnly; a copy opens the same way
};
