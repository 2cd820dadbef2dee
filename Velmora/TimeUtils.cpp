// typeTime: parsing from text (field letters and strptime formats), conversion to epoch time and
// the two arithmetic operations.
#include <time.h>

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "PeluxTypes.h"
#include "StringUtils.h"

namespace {

const wchar_t* const kMonthNames[12] = {L"JANUARY", L"FEBRUARY", L"MARCH",     L"APRIL",
                                        L"MAY",     L"JUNE",     L"JULY",      L"AUGUST",
                                        L"SEPTEMBER", L"OCTOBER", L"NOVEMBER", L"DECEMBER"};

// Month number (1-12) of the first month whose name begins with `field`, or 0.
int MonthFromName(const std::wstring& field) {
  for (int i = 0; i < 12; ++i) {
    const std::wstring name = kMonthNames[i];
    if (field.size() <= name.size() && name.compare(0, field.size(), field) == 0) return i + 1;
  }
  return 0;
}

bool BeginsWithDigit(const std::wstring& field) {
  return !field.empty() && field[0] >= L'0' && field[0] <= L'9';
}

}  // namespace

// ---- arithmetic ----

int32_t typeTime::add(const typeTime& other) {
  time_t mine = 0;
  time_t theirs = 0;
  PELUX_FUNNEL(convertToTimeT(mine));
  PELUX_FUNNEL(other.convertToTimeT(theirs));
  PELUX_FUNNEL(convertFromTimeT(mine + theirs - 1));
  return PRC_OK;
}

int32_t typeTime::subtract(const typeTime& other) {
  time_t mine = 0;
  time_t theirs = 0;
  PELUX_FUNNEL(convertToTimeT(mine));
  PELUX_FUNNEL(other.convertToTimeT(theirs));
  // The difference plus one second: callers rely on this form.
  PELUX_FUNNEL(convertFromTimeT(mine - theirs + 1));
  return PRC_OK;
}

// ---- strptime conversions ----

time_t typeTime::ParseDateStringToEpochTime(const wchar_t* text, const wchar_t* format,
                                            bool local) {
  if (text == nullptr || format == nullptr) {
    PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
    return -1;
  }
  const std::string narrowText = CStringUtils::WStringToString(text);
  const std::string narrowFormat = CStringUtils::WStringToString(format);

  struct tm brokenDown = {};
  if (strptime(narrowText.c_str(), narrowFormat.c_str(), &brokenDown) == nullptr) {
    PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
    return -1;
  }

  brokenDown.tm_isdst = -1;  // let mktime decide whether daylight saving applies
  time_t result = mktime(&brokenDown);
  if (result == static_cast<time_t>(-1)) {
    PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
    return -1;
  }
  // The text was UTC: move by the offset mktime found for that moment (east of Greenwich > 0).
  if (!local) result += brokenDown.tm_gmtoff;
  return result;
}

int32_t typeTime::parseDateStringToPeluxTypeTime(const wchar_t* text, const wchar_t* format,
                                                 typeTime& out, bool local) {
  const time_t epoch = ParseDateStringToEpochTime(text, format, local);
  if (epoch == static_cast<time_t>(-1)) return PRC_ERR_GENERAL;
  out = typeTime(epoch);
  return out.isValid() ? PRC_OK : PRC_ERR_GENERAL;
}

time_t typeTime::ConvertTypeTimeToEpochTime(const typeTime& time, bool local) {
  if (time == typeTime()) return 0;
  const std::wstring text = std::to_wstring(time.getYear()) + L" " +
                            std::to_wstring(time.getMonth()) + L" " +
                            std::to_wstring(time.getDay()) + L" " +
                            std::to_wstring(time.getHours()) + L" " +
                            std::to_wstring(time.getMinutes()) + L" " +
                            std::to_wstring(time.getSeconds());
  return ParseDateStringToEpochTime(text.c_str(), L"%Y %m %d %H %M %S", local);
}

// ---- field-letter parsing ----

int32_t typeTime::parseString(const wchar_t* text, const wchar_t* format,
                              const wchar_t* separators, typeTime& out, bool strict) {
  std::wstring upper = text != nullptr ? text : L"";
  CStringUtils::ToUpper(upper);
  const std::vector<std::wstring> fields =
      CStringUtils::Separate(upper, separators != nullptr ? separators : L"");
  const std::vector<std::wstring> parts =
      CStringUtils::Separate(format != nullptr ? format : L"", L".");

  const bool hasAm = upper.find(L"AM") != std::wstring::npos;
  const bool hasPm = upper.find(L"PM") != std::wstring::npos;

  typeTime result;
  bool failed = false;
  for (size_t i = 0; i < fields.size() && i < parts.size(); ++i) {
    const std::wstring& field = fields[i];
    const int32_t number = CStringUtils::StrToI32(field);
    const bool digit = BeginsWithDigit(field);
    bool ok = true;

    switch (parts[i][0]) {
      case L'D':
        ok = digit && number >= 1 && number <= 31;
        if (ok) result.setDay(number);
        break;
      case L'M':
        if (digit) {
          ok = number >= 1 && number <= 12;
          if (ok) result.setMonth(number);
        } else {
          const int month = MonthFromName(field);
          ok = month != 0;
          // An unknown name leaves a month no calendar has, so the value reads as invalid.
          result.setMonth(ok ? month : 13);
        }
        break;
      case L'Y':
        if (number >= 1980)
          result.setYear(number);
        else if (number >= 80 && number <= 99)
          result.setYear(1900 + number);
        else if (digit && number < 80)
          result.setYear(2000 + number);
        else
          ok = false;
        break;
      case L'H':
        if (!digit)
          ok = false;
        else if (hasAm && number >= 1 && number <= 12)
          result.setHours(number == 12 ? 0 : number);
        else if (hasPm && number >= 1 && number <= 12)
          result.setHours(number == 12 ? 12 : number + 12);
        else if (number <= 24)
          result.setHours(number == 24 ? 0 : number);
        else
          ok = false;
        break;
      case L'm':
        ok = digit && number < 60;
        if (ok) result.setMinutes(number);
        break;
      case L'S':
        ok = digit && number < 60;
        if (ok) result.setSeconds(number);
        break;
      case L's':
        ok = digit && number < 1000;
        if (ok) result.setMillis(number);
        break;
      default:
        break;  // a letter that names no field skips the field
    }

    if (!ok) {
      failed = true;
      if (strict) break;
    }
  }

  out = result;
  return strict && failed ? PRC_ERR_INVALIDARGS : PRC_OK;
}
