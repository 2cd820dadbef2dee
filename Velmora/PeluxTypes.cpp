// typeObject, typeTime (fields, zone adjustment, conversions to and from the C library's time
// types, text form) and typeByteStream. The parsing and arithmetic of typeTime live with the
// time-parsing code.
#include "PeluxTypes.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "Pelux_Defs.h"
#include "WideCString.h"

typeObject::~typeObject() {}

// ---------------------------------------------------------------------------------------------
// typeTime

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Length of a month; 31 for a month outside 1-12 so that rolling over never stalls.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

// Floor division for a possibly negative numerator and a positive divisor.
long FloorDiv(long value, long divisor) {
  long q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return q;
}

}  // namespace

typeTime::typeTime() : typeTime(0, 0, 0, 0, 0, 0, 0) {}

typeTime::typeTime(int millis, int seconds, int minutes, int hours, int day, int month, int year)
    : m_millis(static_cast<uint16_t>(millis)),
      m_seconds(static_cast<uint16_t>(seconds)),
      m_minutes(static_cast<uint16_t>(minutes)),
      m_hours(static_cast<uint16_t>(hours)),
      m_day(static_cast<uint16_t>(day)),
      m_month(static_cast<uint16_t>(month)),
      m_year(static_cast<uint16_t>(year)),
      m_adjMinutes(0),
      m_adjHours(0),
      m_adjDay(0),
      m_adjMonth(0),
      m_adjYear(0),
      m_inputZone(getLocalTimeZoneAdjustment()),
      m_adjusted(false) {}

typeTime::typeTime(const typeTime& other)
    : typeObject(),
      m_millis(other.m_millis),
      m_seconds(other.m_seconds),
      m_minutes(other.m_minutes),
      m_hours(other.m_hours),
      m_day(other.m_day),
      m_month(other.m_month),
      m_year(other.m_year),
      m_adjMinutes(other.m_adjMinutes),
      m_adjHours(other.m_adjHours),
      m_adjDay(other.m_adjDay),
      m_adjMonth(other.m_adjMonth),
      m_adjYear(other.m_adjYear),
      m_inputZone(other.m_inputZone),
      m_adjusted(other.m_adjusted) {}

typeTime::typeTime(const struct tm& brokenDown) : typeTime() { convertFromStructTm(brokenDown); }

typeTime::typeTime(time_t t) : typeTime() { convertFromTimeT(t); }

typeTime::~typeTime() {}

int32_t typeTime::getType() const { return 0; }

int16_t typeTime::getLocalTimeZoneAdjustment() {
  time_t now = time(nullptr);
  struct tm utc;
  if (gmtime_r(&now, &utc) == nullptr) return 0;
  // Reading the UTC fields as local standard time (daylight-saving flag 0) moves them by the
  // zone's standard offset.
  utc.tm_isdst = 0;
  time_t shifted = mktime(&utc);
  if (shifted == static_cast<time_t>(-1)) return 0;
  return static_cast<int16_t>((shifted - now) / 3600);
}

void typeTime::AdjustTime() const {
  if (m_adjusted) return;
  if (m_hours > 23) {
    // Not a time of day: only the minutes are carried, and the value stays invalid.
    const unsigned hours = static_cast<unsigned>(m_hours) + m_minutes / 60;
    m_adjHours = static_cast<uint16_t>(hours > 0xFFFF ? 0xFFFF : hours);
    m_adjMinutes = static_cast<uint16_t>(m_minutes % 60);
    m_adjDay = m_day;
    m_adjMonth = m_month;
    m_adjYear = m_year;
    m_adjusted = true;
    return;
  }
  // Input zone and local zone are both "UTC minus local standard time", so the input time
  // moves into the local zone by (input zone - local zone) hours.
  const long shiftHours = static_cast<long>(m_inputZone) - getLocalTimeZoneAdjustment();
  const long totalMinutes = static_cast<long>(m_hours) * 60 + m_minutes + shiftHours * 60;
  long days = FloorDiv(totalMinutes, 24 * 60);
  const long minuteOfDay = totalMinutes - days * 24 * 60;
  m_adjHours = static_cast<uint16_t>(minuteOfDay / 60);
  m_adjMinutes = static_cast<uint16_t>(minuteOfDay % 60);

  // The date changes only when the time left the day; an unchanged date is kept exactly as
  // given (even a day past the month's end).
  int year = m_year, month = m_month, day = m_day;
  for (; days > 0; --days) {
    if (day >= DaysInMonth(year, month)) {
      day = 1;
      if (month >= 12) {
        month = 1;
        ++year;
      } else {
        ++month;
      }
    } else {
      ++day;
    }
  }
  for (; days < 0; ++days) {
    if (day <= 1) {
      if (month <= 1) {
        month = 12;
        --year;
      } else {
        --month;
      }
      day = DaysInMonth(year, month);
    } else {
      --day;
    }
  }
  m_adjDay = static_cast<uint16_t>(day);
  m_adjMonth = static_cast<uint16_t>(month);
  m_adjYear = static_cast<uint16_t>(year);
  m_adjusted = true;
}

int32_t typeTime::compare(const typeTime& other) const {
  AdjustTime();
  other.AdjustTime();
  const int32_t diffs[] = {
      static_cast<int32_t>(m_adjYear) - other.m_adjYear,
      static_cast<int32_t>(m_adjMonth) - other.m_adjMonth,
      static_cast<int32_t>(m_adjDay) - other.m_adjDay,
      static_cast<int32_t>(m_adjHours) - other.m_adjHours,
      static_cast<int32_t>(m_adjMinutes) - other.m_adjMinutes,
      static_cast<int32_t>(m_seconds) - other.m_seconds,
      static_cast<int32_t>(m_millis) - other.m_millis,
  };
  for (int32_t diff : diffs) {
    if (diff != 0) return diff;
  }
  return 0;
}

bool typeTime::operator==(const typeTime& other) const { return compare(other) == 0; }
bool typeTime::operator!=(const typeTime& other) const { return compare(other) != 0; }
bool typeTime::operator>(const typeTime& other) const { return compare(other) > 0; }
bool typeTime::operator>=(const typeTime& other) const { return compare(other) >= 0; }
bool typeTime::operator<=(const typeTime& other) const { return compare(other) <= 0; }
bool typeTime::operator<(const typeTime& other) const { return compare(other) < 0; }

typeTime& typeTime::operator=(const typeTime& other) {
  m_millis = other.m_millis;
  m_seconds = other.m_seconds;
  m_minutes = other.m_minutes;
  m_hours = other.m_hours;
  m_day = other.m_day;
  m_month = other.m_month;
  m_year = other.m_year;
  m_adjMinutes = other.m_adjMinutes;
  m_adjHours = other.m_adjHours;
  m_adjDay = other.m_adjDay;
  m_adjMonth = other.m_adjMonth;
  m_adjYear = other.m_adjYear;
  m_inputZone = other.m_inputZone;
  m_adjusted = other.m_adjusted;
  return *this;
}

void typeTime::reset() {
  m_millis = m_seconds = m_minutes = m_hours = m_day = m_month = m_year = 0;
  m_inputZone = getLocalTimeZoneAdjustment();
  m_adjusted = false;
}

void typeTime::getCurrentTime() {
  time_t now = time(nullptr);
  struct tm local;
  std::memset(&local, 0, sizeof local);
  localtime_r(&now, &local);
  if (local.tm_isdst > 0) {
    // Daylight saving time is in force: the value is kept in standard time.
    now -= 3600;
    localtime_r(&now, &local);
  }
  convertFromStructTm(local);
}

std::wstring typeTime::toString() const {
  AdjustTime();
  // Five fields of at most five digits each and the separators: always fits.
  wchar_t text[64];
  swprintf(text, sizeof text / sizeof text[0], L"%u/%02u/%02u %02u:%02u:%02u",
           static_cast<unsigned>(m_adjYear), static_cast<unsigned>(m_adjMonth),
           static_cast<unsigned>(m_adjDay), static_cast<unsigned>(m_adjHours),
           static_cast<unsigned>(m_minutes), static_cast<unsigned>(m_seconds));
  return text;
}

wchar_t* typeTime::toNoStlString() const {
  return Pelux::NewWideCString(toString());
}

uint16_t typeTime::getMillis() const {
  AdjustTime();
  return m_millis;
}
uint16_t typeTime::getSeconds() const {
  AdjustTime();
  return m_seconds;
}
uint16_t typeTime::getMinutes() const {
  AdjustTime();
  return m_adjMinutes;
}
uint16_t typeTime::getHours() const {
  AdjustTime();
  return m_adjHours;
}
uint16_t typeTime::getDay() const {
  AdjustTime();
  return m_adjDay;
}
uint16_t typeTime::getMonth() const {
  AdjustTime();
  return m_adjMonth;
}
uint16_t typeTime::getYear() const {
  AdjustTime();
  return m_adjYear;
}

void typeTime::setMillis(int value) {
  m_millis = static_cast<uint16_t>(value);
  m_adjusted = false;
}
void typeTime::setSeconds(int value) {
  m_seconds = static_cast<uint16_t>(value);
  m_adjusted = false;
}
void typeTime::setMinutes(int value) {
  m_minutes = static_cast<uint16_t>(value);
  m_adjusted = false;
}
void typeTime::setHours(int value) {
  m_hours = static_cast<uint16_t>(value);
  m_adjusted = false;
}
void typeTime::setDay(int value) {
  m_day = static_cast<uint16_t>(value);
  m_adjusted = false;
}
void typeTime::setMonth(int value) {
  m_month = static_cast<uint16_t>(value);
  m_adjusted = false;
}
void typeTime::setYear(int value) {
  m_year = static_cast<uint16_t>(value);
  m_adjusted = false;
}

int32_t typeTime::convertFromTimeT(time_t t) {
  struct tm local;
  std::memset(&local, 0, sizeof local);
  localtime_r(&t, &local);
  convertFromStructTm(local);
  return 0;
}

int32_t typeTime::convertToTimeT(time_t& out) const {
  struct tm brokenDown = convertToStructTm(1);
  out = mktime(&brokenDown);
  return 0;
}

struct tm typeTime::convertToStructTm(int8_t adjustFirst) const {
  if (adjustFirst != 0) AdjustTime();
  struct tm result;
  std::memset(&result, 0, sizeof result);
  result.tm_sec = m_seconds;
  result.tm_min = m_minutes;
  result.tm_hour = m_hours;
  result.tm_mday = m_day;
  result.tm_mon = static_cast<int>(m_month) - 1;
  result.tm_year = m_year < 1900 ? 0 : static_cast<int>(m_year) - 1900;
  result.tm_wday = 0;
  result.tm_yday = 0;
  result.tm_isdst = 0;
  return result;
}

void typeTime::convertFromStructTm(const struct tm& brokenDown) {
  m_millis = 0;
  m_seconds = static_cast<uint16_t>(brokenDown.tm_sec);
  m_minutes = static_cast<uint16_t>(brokenDown.tm_min);
  m_hours = static_cast<uint16_t>(brokenDown.tm_hour);
  m_day = static_cast<uint16_t>(brokenDown.tm_mday);
  m_month = static_cast<uint16_t>(brokenDown.tm_mon + 1);
  m_year = static_cast<uint16_t>(brokenDown.tm_year + 1900);
  m_inputZone = getLocalTimeZoneAdjustment();
  m_adjusted = false;
}

void typeTime::SetInputTimeZoneToLocalTimeZone() {
  m_inputZone = getLocalTimeZoneAdjustment();
  m_adjusted = false;
}

void typeTime::SetInputTimeZone(int8_t hours) {
  m_inputZone = hours;
  m_adjusted = false;
}

bool typeTime::isValid() const {
  AdjustTime();
  return m_adjYear >= 1900 && m_adjYear <= 2500 && m_adjMonth >= 1 && m_adjMonth <= 12 &&
         m_adjDay >= 1 && m_adjDay <= 31 && m_adjHours <= 23 && m_minutes <= 59 &&
         m_seconds <= 59 && m_millis <= 999;
}

// ---------------------------------------------------------------------------------------------
// typeByteStream

typeByteStream::typeByteStream() : m_data(nullptr), m_size(0) {}

typeByteStream::typeByteStream(const unsigned char* data, int32_t size)
    : m_data(nullptr), m_size(0) {
  if (size <= 0) return;
  m_data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
  if (m_data == nullptr) return;
  if (data != nullptr) {
    std::memcpy(m_data, data, static_cast<size_t>(size));
  } else {
    std::memset(m_data, 0, static_cast<size_t>(size));
  }
  m_size = size;
}

typeByteStream::typeByteStream(const typeByteStream& other)
    : typeByteStream(other.m_data, other.m_size) {}

typeByteStream::~typeByteStream() { std::free(m_data); }

unsigned char* typeByteStream::realloc(int32_t size) {
  if (size < 0) return nullptr;
  if (size == 0) {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    return nullptr;
  }
  unsigned char* grown =
      static_cast<unsigned char*>(std::realloc(m_data, static_cast<size_t>(size)));
  if (grown == nullptr) return nullptr;  // out of memory: the old buffer and size stay
  if (size > m_size) {
    std::memset(grown + m_size, 0, static_cast<size_t>(size - m_size));
  }
  m_data = grown;
  m_size = size;
  return m_data;
}

typeByteStream& typeByteStream::operator=(const typeByteStream& other) {
  if (this == &other) return *this;
  unsigned char* copy = nullptr;
  if (other.m_size > 0) {
    copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(other.m_size)));
    if (copy == nullptr) return *this;  // out of memory: this stream stays as it was
    std::memcpy(copy, other.m_data, static_cast<size_t>(other.m_size));
  }
  std::free(m_data);
  m_data = copy;
  m_size = copy != nullptr ? other.m_size : 0;
  return *this;
}

bool typeByteStream::operator==(const typeByteStream& other) const {
  if (m_size != other.m_size) return false;
  return m_size == 0 || std::memcmp(m_data, other.m_data, static_cast<size_t>(m_size)) == 0;
}

int32_t typeByteStream::getSize() const { return m_size; }

unsigned char typeByteStream::operator[](int32_t index) const {
  if (index < 0 || index >= m_size) return 0;
  return m_data[index];
}

int32_t typeByteStream::set(int32_t index, unsigned char value) {
  if (index < 0 || index >= m_size) return PRC_ERR_NOT_FOUND;
  m_data[index] = value;
  return PRC_OK;
}

unsigned char* typeByteStream::getPtr() { return m_data; }

const unsigned char* typeByteStream::getConstPtr() const { return m_data; }
