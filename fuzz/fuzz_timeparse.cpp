// Time parsing: the input is three lines (text, format, separators) read by the field-letter
// parser, by the strptime conversions and as a database time text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PeluxTypes.h"
#include "SQLiteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = fuzzsupport::Fields(data, size, 3);
  const std::wstring text = fuzzsupport::WideText(fields[0]);
  const std::wstring format = fuzzsupport::WideText(fields[1]);
  const std::wstring separators = fuzzsupport::WideText(fields[2]);

  for (bool flag : {false, true}) {
    typeTime parsed;
    if (typeTime::parseString(text.c_str(), format.c_str(), separators.c_str(), parsed, flag) == 0) {
      parsed.isValid();
      parsed.getYear();
      time_t epoch = 0;
      parsed.convertToTimeT(epoch);
      typeTime::ConvertTypeTimeToEpochTime(parsed, flag);
    }
    typeTime::ParseDateStringToEpochTime(text.c_str(), format.c_str(), flag);
    typeTime fromStrptime;
    typeTime::parseDateStringToPeluxTypeTime(text.c_str(), format.c_str(), fromStrptime, flag);
  }
  CSQLiteFile database;
  typeTime cell;
  if (database.ParseTextAsTime(text, cell) == 0) database.ConvertTimeToText(cell);
  fuzzsupport::EndInput();
  return 0;
}
