// The SQLite file reader: the input is written to a database file, opened read-only (read into
// memory) and for writing, and every table and view (which may be endless) is read with its
// column names and rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Property.h"
#include "SQLiteFile.h"
#include "StringUtils.h"

namespace {

const size_t kMaxTables = 8;

}  // namespace

namespace {

// Every table of the open database: its column names and rows.
void ReadTables(CSQLiteFile& database) {
  std::vector<typeProperty> tables;
  database.ExecuteGeneralStatement(L"SELECT name FROM sqlite_master WHERE type IN ('table', 'view')",
                                   std::vector<typeProperty>(), tables);
  for (size_t i = 0; i < tables.size() && i < kMaxTables; i++) {
    typeProperty cell;
    std::wstring name;
    if (tables[i].getVecVal(0, cell) != 0 || CSQLiteFile::GetString(cell, name) != 0) continue;
    std::vector<std::wstring> columns;
    database.GetColumnNamesForTable(name, columns);
    std::vector<typeProperty> rows;
    database.ExecuteSelectStatement(name, rows);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::TempFile file(data, size, ".sqlite");
  if (!file.ok()) return 0;
  const std::wstring path = CStringUtils::StringToWString(file.path());
  // Read as another product's store (a copy in memory), then opened in place for writing.
  for (bool readOnly : {true, false}) {
    CSQLiteFile database;
    if ((readOnly ? database.OpenReadOnly(path, std::wstring())
                  : database.Open(path, std::wstring())) == 0) {
      ReadTables(database);
      database.Close();
    }
  }
  fuzzsupport::EndInput();
  return 0;
}
