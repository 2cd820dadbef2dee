// CSQLiteFile: connection lifecycle, the general statement call, parameter and cell
// conversions, the time text and the tag utilities.
#include "SQLiteFile.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cwchar>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LogUtils.h"
#include "SQLiteStore.h"
#include "StringUtils.h"

namespace {

const wchar_t kTagNull[] = L"\\n";
const wchar_t kTagString[] = L"\\s";
const wchar_t kTagDouble[] = L"\\d";
const wchar_t kTagI64[] = L"\\i";

const int kLogDebug = 3;

// 0 when `p` is a wide string of at least two characters starting with `tag`, else -1.
int32_t TestTag(const typeProperty& p, const wchar_t* tag) {
  if (p.getType() != 3) return PRC_ERR_GENERAL;
  std::wstring text;
  if (p.getVal(text) != PRC_OK) return PRC_ERR_GENERAL;
  if (text.size() < 2 || text.compare(0, 2, tag) != 0) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The text after the two-character tag; `p` has passed TestTag.
std::wstring TagValue(const typeProperty& p) {
  std::wstring text;
  p.getVal(text);
  return text.substr(2);
}

// Binds `value` at `index`: true when bound. The parameter table: integer, time (as time text),
// tagged wide string, byte stream; anything else cannot be bound.
bool BindValue(CSQLiteFile& file, sqlite3_stmt* statement, int index, const typeProperty& value) {
  switch (value.getType()) {
    case 1: {
      int number = 0;
      if (value.getVal(number) != PRC_OK) return false;
      return sqlite3_bind_int(statement, index, number) == SQLITE_OK;
    }
    case 2: {
      typeTime time;
      if (value.getVal(time) != PRC_OK) return false;
      const std::string text = CStringUtils::WStringToString(file.ConvertTimeToText(time));
      return sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case 3: {
      std::wstring text;
      if (value.getVal(text) != PRC_OK || text.size() < 2) return false;
      const std::wstring rest = text.substr(2);
      if (text.compare(0, 2, kTagNull) == 0) {
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
      }
      if (text.compare(0, 2, kTagDouble) == 0) {
        const double number = wcstod(rest.c_str(), nullptr);
        return sqlite3_bind_double(statement, index, number) == SQLITE_OK;
      }
      if (text.compare(0, 2, kTagString) == 0) {
        const std::string utf8 = CStringUtils::WStringToString(rest);
        return sqlite3_bind_text(statement, index, utf8.c_str(), -1, SQLITE_TRANSIENT) ==
               SQLITE_OK;
      }
      if (text.compare(0, 2, kTagI64) == 0) {
        const sqlite3_int64 number = CStringUtils::StrToI64(rest);
        return sqlite3_bind_int64(statement, index, number) == SQLITE_OK;
      }
      return false;
    }
    case 4: {
      typeByteStream bytes;
      if (value.getVal(bytes) != PRC_OK) return false;
      // SQLite binds NULL for a null pointer: an empty stream points at a byte of its own so
      // that it stays a zero-length BLOB.
      static const unsigned char kNoBytes = 0;
      const unsigned char* data = bytes.getSize() > 0 ? bytes.getConstPtr() : &kNoBytes;
      if (data == nullptr) return false;
      return sqlite3_bind_blob(statement, index, data, bytes.getSize(), SQLITE_TRANSIENT) ==
             SQLITE_OK;
    }
    default:
      return false;
  }
}

// Makes the cell of column `column` of the current row: true when its storage class is known.
bool MakeCell(CSQLiteFile& file, sqlite3_stmt* statement, int column, typeProperty& cell) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      cell.setVal(kTagI64 + CStringUtils::I64ToStr(sqlite3_column_int64(statement, column)));
      return true;
    case SQLITE_FLOAT:
      // Six decimals, as "%lf" prints it.
      cell.setVal(kTagDouble + CStringUtils::DoubleToStr(sqlite3_column_double(statement, column)));
      return true;
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(statement, column);
      const int length = sqlite3_column_bytes(statement, column);
      std::wstring wide;
      if (text != nullptr) {
        CStringUtils::StringToWString(reinterpret_cast<const char*>(text),
                                      static_cast<uint64_t>(length), wide);
      }
      // A text becomes a time only when it is exactly the time text of the time it gives, so
      // a text that merely looks like a date is carried (and copied) unchanged.
      typeTime time;
      if (file.ParseTextAsTime(wide, time) == PRC_OK && file.ConvertTimeToText(time) == wide) {
        cell.setVal(time);
      } else {
        cell.setVal(kTagString + wide);
      }
      return true;
    }
    case SQLITE_BLOB: {
      const int length = sqlite3_column_bytes(statement, column);
      const void* data = sqlite3_column_blob(statement, column);
      cell.setVal(typeByteStream(static_cast<const unsigned char*>(data), data ? length : 0));
      return true;
    }
    case SQLITE_NULL:
      cell.setVal(std::wstring(kTagNull));
      return true;
    default:
      return false;
  }
}

// SQLite reads a name beginning with "file:" as a URI whose options change how the file is
// opened; "./" in front keeps such a relative name an ordinary file name.
std::string FileNameForOpen(const std::wstring& path) {
  std::string name = CStringUtils::WStringToString(path);
  if (name.compare(0, 5, "file:") == 0) name.insert(0, "./");
  return name;
}

// Gives up a statement after a failure whose own position has already passed the funnel: logs
// the connection's last error and finalizes the statement (a failing finalize is recorded too).
int32_t AbandonStatement(CSQLiteFile& file, sqlite3_stmt* statement) {
  file.LogLastError();
  if (statement != nullptr && sqlite3_finalize(statement) != SQLITE_OK) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle

CSQLiteFile::CSQLiteFile() : handle(nullptr), readOnly(false) {}

CSQLiteFile::CSQLiteFile(const CSQLiteFile& other) : handle(nullptr), readOnly(false) {
  if (other.IsOpen()) OpenWith(other.databasePath, other.libraryPath, other.readOnly);
}

CSQLiteFile::~CSQLiteFile() {
  if (IsOpen()) Close();
}

int32_t CSQLiteFile::Open(std::wstring newDatabasePath, std::wstring newLibraryPath) {
  return OpenWith(newDatabasePath, newLibraryPath, false);
}

int32_t CSQLiteFile::OpenReadOnly(std::wstring newDatabasePath, std::wstring newLibraryPath) {
  return OpenWith(newDatabasePath, newLibraryPath, true);
}

int32_t CSQLiteFile::OpenWith(const std::wstring& newDatabasePath,
                              const std::wstring& newLibraryPath, bool forReading) {
  if (IsOpen()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  libraryPath = newLibraryPath;
  databasePath = newDatabasePath;
  readOnly = forReading;

  if (CLogUtils* log = CLogUtils::getInstance()) {
    log->Log(L"Library version (number): %d, version (string): %s\n", kLogDebug,
             sqlite3_libversion_number(), sqlite3_libversion());
  }
  if (CLogUtils* log = CLogUtils::getInstance()) {
    log->Log(L"Compiled version (string): %s\n", kLogDebug, SQLITE_VERSION);
  }

  // The databases are other products' files and may have been written by anyone: a missing
  // one is never created, and no link leads to it. A database only read is read once through
  // one descriptor into memory, so that a name swapped for a pipe after the check cannot hold
  // the call; a database to write must be a regular file (SQLite would wait on a pipe) and is
  // then opened by name. Either connection runs defensively, with a budget for each statement.
  const std::string name = FileNameForOpen(databasePath);
  bool opened = false;
  if (forReading) {
    int fileError = 0;
    opened = CSQLiteStore::OpenPrivate(&handle) == SQLITE_OK &&
             CSQLiteStore::Load(handle, name, true, fileError) == SQLITE_OK;
  } else {
    const int probe = CFileUtils::OpenRegularFile(name, O_RDONLY, LinkPolicy::NoFollow);
    if (probe >= 0) {
      ::close(probe);
      opened = sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                               nullptr) == SQLITE_OK &&
               CSQLiteStore::Harden(handle);
      if (opened) CSQLiteStore::Bound(handle);
    }
  }
  if (opened) return PRC_OK;
  if (IsOpen()) {
    Close();
  } else {
    databasePath.clear();
    libraryPath.clear();
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

int32_t CSQLiteFile::Close() {
  if (!IsOpen()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  databasePath.clear();
  libraryPath.clear();
  if (sqlite3_close(handle) != SQLITE_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  handle = nullptr;
  return PELUX_FUNNEL(PRC_OK);
}

bool CSQLiteFile::IsOpen() const { return handle != nullptr; }

void CSQLiteFile::InitFuncPtrsToNull() {}

void CSQLiteFile::LogLastError() {
  if (!IsOpen()) return;
  CLogUtils* log = CLogUtils::getInstance();
  if (log == nullptr) return;
  // The message goes in as an argument so that a "%" in it is written as it stands.
  const std::wstring message =
      L"SQLite Error: " + CStringUtils::StringToWString(std::string(sqlite3_errmsg(handle)));
  log->Log(L"%ls", kLogDebug, message.c_str());
}

int32_t CSQLiteFile::GetSystemSqlite(std::vector<std::wstring>& paths) {
  paths.clear();
  static const wchar_t* const kCandidates[] = {L"/usr/lib64/libsqlite3.so",
                                               L"/usr/lib64/libsqlite3.so.0"};
  for (const wchar_t* candidate : kCandidates) {
    if (CFileUtils::IsFilePresent(candidate) >= 0) paths.push_back(candidate);
  }
  return PRC_OK;
}

// ---------------------------------------------------------------------------------------------
// Statements

int32_t CSQLiteFile::ExecuteGeneralStatement(const std::wstring& sql,
                                             const std::vector<typeProperty>& parameters,
                                             std::vector<typeProperty>& rows) {
  if (!IsOpen()) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  sqlite3_stmt* statement = nullptr;
  // Every failure below has already passed its own position through the funnel.
  auto fail = [this, &statement] { return AbandonStatement(*this, statement); };

  const std::string text = CStringUtils::WStringToString(sql);
  CSQLiteStore::NewBudget();  // reading the schema runs statements too
  if (sqlite3_prepare(handle, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }
  if (statement == nullptr) {
    // Only blanks or comments: there is no statement to run.
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }

  const int count = sqlite3_bind_parameter_count(statement);
  if (CLogUtils* log = CLogUtils::getInstance()) {
    log->Log(L"Count = %d , tpvSize = %d", kLogDebug, count, static_cast<int>(parameters.size()));
  }
  if (count < 0 || static_cast<size_t>(count) > parameters.size()) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }
  for (int i = 0; i < count; ++i) {
    const typeProperty value(parameters[static_cast<size_t>(i)]);
    if (!BindValue(*this, statement, i + 1, value)) {
      PELUX_FUNNEL(PRC_ERR_GENERAL);
      return fail();
    }
  }

  rows.clear();
  int step = CSQLiteStore::Step(statement);
  while (step == SQLITE_ROW) {
    if (rows.size() >= CSQLiteStore::kMaxRows) {
      PELUX_FUNNEL(PRC_ERR_GENERAL);
      return fail();
    }
    const int columns = sqlite3_column_count(statement);
    typeProperty row;
    for (int column = 0; column < columns; ++column) {
      typeProperty cell;
      if (!MakeCell(*this, statement, column, cell)) {
        PELUX_FUNNEL(PRC_ERR_GENERAL);
        return fail();
      }
      row.addVecVal(cell);
    }
    rows.push_back(row);
    step = CSQLiteStore::Step(statement);
  }
  if (step != SQLITE_DONE) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }

  sqlite3_stmt* done = statement;
  statement = nullptr;  // finalized below, never again
  if (sqlite3_finalize(done) != SQLITE_OK) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CSQLiteFile::ExecuteGeneralStatement(std::wstring sql) {
  std::vector<typeProperty> rows;
  return ExecuteGeneralStatement(sql, std::vector<typeProperty>(), rows);
}

// ---------------------------------------------------------------------------------------------
// Time text

std::wstring CSQLiteFile::ConvertTimeToText(typeTime time) {
  wchar_t text[64];
  swprintf(text, sizeof text / sizeof text[0], L"%04d-%02d-%02d %02d:%02d:%02d",
           static_cast<int>(time.getYear()), static_cast<int>(time.getMonth()),
           static_cast<int>(time.getDay()), static_cast<int>(time.getHours()),
           static_cast<int>(time.getMinutes()), static_cast<int>(time.getSeconds()));
  return text;
}

int32_t CSQLiteFile::ParseTextAsTime(std::wstring text, typeTime& time) {
  if (text.size() > 1 && text.compare(0, 2, kTagString) == 0) text.erase(0, 2);
  if (text.size() != 19 || text[4] != L'-' || text[7] != L'-' || text[10] != L' ' ||
      text[13] != L':' || text[16] != L':') {
    return PRC_ERR_GENERAL;
  }
  time.setYear(CStringUtils::StrToI32(text.substr(0, 4)));
  time.setMonth(CStringUtils::StrToI32(text.substr(5, 2)));
  time.setDay(CStringUtils::StrToI32(text.substr(8, 2)));
  time.setHours(CStringUtils::StrToI32(text.substr(11, 2)));
  time.setMinutes(CStringUtils::StrToI32(text.substr(14, 2)));
  time.setSeconds(CStringUtils::StrToI32(text.substr(17, 2)));
  return PRC_OK;
}

// ---------------------------------------------------------------------------------------------
// Tag utilities

void CSQLiteFile::SetNULL(typeProperty& p) { p.setVal(std::wstring(kTagNull)); }

int32_t CSQLiteFile::IsNULL(const typeProperty& p) { return TestTag(p, kTagNull); }

void CSQLiteFile::SetString(typeProperty& p, const std::wstring& s) { p.setVal(kTagString + s); }

int32_t CSQLiteFile::IsString(const typeProperty& p) { return TestTag(p, kTagString); }

int32_t CSQLiteFile::GetString(const typeProperty& p, std::wstring& s) {
  if (IsString(p) != PRC_OK) return PRC_ERR_GENERAL;
  s = TagValue(p);
  return PRC_OK;
}

void CSQLiteFile::SetDouble(typeProperty& p, const double& d) {
  p.setVal(kTagDouble + CStringUtils::DoubleToStr(d));
}

int32_t CSQLiteFile::IsDouble(const typeProperty& p) { return TestTag(p, kTagDouble); }

int32_t CSQLiteFile::GetDouble(const typeProperty& p, double& d) {
  if (IsDouble(p) != PRC_OK) return PRC_ERR_GENERAL;
  d = CStringUtils::StrToDouble(TagValue(p));
  return PRC_OK;
}

void CSQLiteFile::SetI64(typeProperty& p, int64_t v) {
  p.setVal(kTagI64 + CStringUtils::I64ToStr(v));
}

int32_t CSQLiteFile::IsI64(const typeProperty& p) { return TestTag(p, kTagI64); }

int32_t CSQLiteFile::GetI64(const typeProperty& p, int64_t& v) {
  if (IsI64(p) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  v = CStringUtils::StrToI64(TagValue(p));
  return PELUX_FUNNEL(PRC_OK);
}

void CSQLiteFile::SetI32(typeProperty& p, int32_t v) { SetI64(p, static_cast<int64_t>(v)); }

int32_t CSQLiteFile::IsI32(const typeProperty& p) { return IsI64(p); }

int32_t CSQLiteFile::GetI32(const typeProperty& p, int32_t& v) {
  int64_t wide = 0;
  const int32_t rc = PELUX_FUNNEL(GetI64(p, wide));
  if (rc >= 0) v = static_cast<int32_t>(static_cast<uint64_t>(wide) & 0xFFFFFFFFu);
  return rc;
}

// ---------------------------------------------------------------------------------------------
// Whole tables

namespace {

// A name as a quoted SQL identifier: in double quotes, each double quote inside doubled.
std::wstring QuoteIdentifier(const std::wstring& name) {
  std::wstring quoted = L"\"";
  for (wchar_t c : name) {
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  quoted += L'"';
  return quoted;
}

std::wstring TableQuery(const std::wstring& table) {
  return L"SELECT * FROM " + QuoteIdentifier(table);
}

// INSERT INTO "table" ("a","b") VALUES (?,?);
std::wstring InsertStatement(const std::wstring& table, const std::vector<std::wstring>& columns) {
  std::wstring names;
  std::wstring markers;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += L',';
      markers += L',';
    }
    names += QuoteIdentifier(columns[i]);
    markers += L'?';
  }
  return L"INSERT INTO " + QuoteIdentifier(table) + L" (" + names + L") VALUES (" + markers +
         L");";
}

}  // namespace

int32_t CSQLiteFile::ExecuteSelectStatement(const std::wstring& table,
                                            std::vector<typeProperty>& rows) {
  if (!IsOpen()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (ExecuteGeneralStatement(TableQuery(table), std::vector<typeProperty>(), rows) < 0) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PRC_OK;
}

int32_t CSQLiteFile::GetColumnNamesForTable(const std::wstring& table,
                                            std::vector<std::wstring>& names) {
  if (!IsOpen()) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  sqlite3_stmt* statement = nullptr;
  auto fail = [this, &statement] { return AbandonStatement(*this, statement); };

  const std::string text = CStringUtils::WStringToString(TableQuery(table));
  CSQLiteStore::NewBudget();
  if (sqlite3_prepare(handle, text.c_str(), -1, &statement, nullptr) != SQLITE_OK ||
      statement == nullptr) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }
  const int step = CSQLiteStore::Step(statement);
  if (step != SQLITE_ROW && step != SQLITE_DONE) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }
  const int columns = sqlite3_column_count(statement);
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(statement, column);
    names.push_back(CStringUtils::StringToWString(std::string(name != nullptr ? name : "")));
  }
  sqlite3_stmt* done = statement;
  statement = nullptr;
  if (sqlite3_finalize(done) != SQLITE_OK) {
    PELUX_FUNNEL(PRC_ERR_GENERAL);
    return fail();
  }
  return PRC_OK;
}

namespace {

// The column names of an insert: every column of `all`, or those at the indexes of `chosen`.
// False when an index lies outside the column list.
bool ChooseColumns(const std::vector<std::wstring>& all, const std::vector<int32_t>* chosen,
                   std::vector<std::wstring>& names) {
  if (chosen == nullptr) {
    names = all;
    return true;
  }
  for (int32_t index : *chosen) {
    if (index < 0 || static_cast<size_t>(index) >= all.size()) return false;
    names.push_back(all[static_cast<size_t>(index)]);
  }
  return true;
}

}  // namespace

int32_t CSQLiteFile::ExecuteInsertStatement(const std::wstring& table,
                                            const std::vector<typeProperty>& values) {
  return PELUX_FUNNEL(InsertRows(table, &values, nullptr, nullptr));
}

int32_t CSQLiteFile::ExecuteInsertStatement(const std::wstring& table,
                                            const std::vector<typeProperty>& values,
                                            const std::vector<int32_t>& columns) {
  return PELUX_FUNNEL(InsertRows(table, &values, nullptr, &columns));
}

int32_t CSQLiteFile::ExecuteInsertStatements(const std::wstring& table,
                                             const std::vector<typeProperty>& rows) {
  return PELUX_FUNNEL(InsertRows(table, nullptr, &rows, nullptr));
}

int32_t CSQLiteFile::ExecuteInsertStatements(const std::wstring& table,
                                             const std::vector<typeProperty>& rows,
                                             const std::vector<int32_t>& columns) {
  return PELUX_FUNNEL(InsertRows(table, nullptr, &rows, &columns));
}

int32_t CSQLiteFile::InsertRows(const std::wstring& table, const std::vector<typeProperty>* values,
                                const std::vector<typeProperty>* rows,
                                const std::vector<int32_t>* columns) {
  if (!IsOpen()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (rows != nullptr && rows->empty()) return PRC_OK;

  std::vector<std::wstring> all;
  if (GetColumnNamesForTable(table, all) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::vector<std::wstring> names;
  if (!ChooseColumns(all, columns, names)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring sql = InsertStatement(table, names);

  std::vector<typeProperty> ignored;
  if (values != nullptr) {
    if (ExecuteGeneralStatement(sql, *values, ignored) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    return PRC_OK;
  }
  for (const typeProperty& row : *rows) {
    std::vector<typeProperty> cells;
    if (row.getVal(cells) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (ExecuteGeneralStatement(sql, cells, ignored) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PRC_OK;
}

int32_t CSQLiteFile::CopyTableToDatabase(CSQLiteFile& destination, const std::wstring& table,
                                         const std::wstring& createStatement) {
  if (!IsOpen() || !destination.IsOpen()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (table.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (destination.ExecuteGeneralStatement(createStatement) < 0) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  std::vector<typeProperty> rows;
  if (ExecuteSelectStatement(table, rows) < 0) {
    const std::wstring message =
        CStringUtils::StringToWString(std::string(sqlite3_errmsg(handle)));
    if (message.find(L"database is locked") != std::wstring::npos) {
      return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
    }
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (destination.ExecuteInsertStatements(table, rows) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}
