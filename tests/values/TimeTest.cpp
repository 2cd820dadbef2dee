// typeTime: fields and their adjusted forms, comparison, text, validity, zones and the
// conversions to and from time_t and struct tm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "PeluxTypes.h"

namespace {

// Pins TZ for one test and restores the previous setting afterwards.
class ScopedTz {
 public:
  explicit ScopedTz(const char* zone) {
    const char* old = getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTz() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool m_had;
  std::string m_old;
};

const char* const kBerlin = "Europe/Berlin";
const char* const kNewYork = "America/New_York";
// Standard time UTC+1, daylight saving time (UTC+2) all year round.
const char* const kAlwaysSummer = "XST-1XDT-2,J1/0,J365/25";

const time_t k20120115T1100Z = 1326625200;
const time_t k20120715T1100Z = 1342350000;

std::wstring Text(const typeTime& t) { return t.toString(); }

}  // namespace

TEST(TypeTime, TextAndValidity) {
  ScopedTz tz("UTC0");
  struct Case {
    typeTime time;
    const wchar_t* text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {typeTime(0, 9, 7, 14, 5, 3, 2012), L"2012/03/05 14:07:09", true},
      {typeTime(0, 9, 7, 14, 5, 3, 1899), L"1899/03/05 14:07:09", false},
      {typeTime(0, 0, 0, 0, 31, 2, 2012), L"2012/02/31 00:00:00", true},
      {typeTime(999, 59, 59, 23, 31, 12, 2500), L"2500/12/31 23:59:59", true},
      {typeTime(0, 0, 0, 0, 1, 1, 1900), L"1900/01/01 00:00:00", true},
      {typeTime(1000, 0, 0, 0, 1, 1, 2000), L"2000/01/01 00:00:00", false},
      {typeTime(0, 60, 0, 0, 1, 1, 2000), L"2000/01/01 00:00:60", false},
      {typeTime(0, 0, 0, 0, 1, 13, 2000), L"2000/13/01 00:00:00", false},
      {typeTime(0, 0, 0, 0, 1, 0, 2000), L"2000/00/01 00:00:00", false},
      {typeTime(0, 0, 0, 0, 0, 1, 2000), L"2000/01/00 00:00:00", false},
      {typeTime(0, 0, 0, 0, 1, 1, 2501), L"2501/01/01 00:00:00", false},
      {typeTime(0, 0, 0, 0, 100, 1, 5), L"5/01/100 00:00:00", false},
      // Hours past the day are not a time of day: the date stays and the value is invalid.
      {typeTime(0, 0, 0, 24, 1, 1, 2000), L"2000/01/01 24:00:00", false},
      {typeTime(), L"0/00/00 00:00:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(c.text, Text(c.time));
    EXPECT_EQ(c.valid, c.time.isValid());
    wchar_t* copy = c.time.toNoStlString();
    EXPECT_EQ(std::wstring(c.text), copy);
    delete[] copy;
  }
}

TEST(TypeTime, MinutesCarryIntoHoursAndDate) {
  ScopedTz tz(kBerlin);
  typeTime t(0, 9, 7, 10, 5, 3, 2012);
  t.setMinutes(75);
  EXPECT_EQ(11, t.getHours());
  EXPECT_EQ(15, t.getMinutes());
  EXPECT_EQ(9, t.getSeconds());
  EXPECT_EQ(L"2012/03/05 11:75:09", t.toString());  // input minutes in the text
  EXPECT_FALSE(t.isValid());

  struct Case {
    typeTime time;
    int year, month, day, hours, minutes;
  };
  const std::vector<Case> cases = {
      {typeTime(0, 0, 75, 23, 31, 12, 2012), 2013, 1, 1, 0, 15},
      {typeTime(0, 0, 60, 23, 28, 2, 2012), 2012, 2, 29, 0, 0},
      {typeTime(0, 0, 60, 23, 28, 2, 2013), 2013, 3, 1, 0, 0},
      {typeTime(0, 0, 60, 23, 29, 2, 2000), 2000, 3, 1, 0, 0},
      {typeTime(0, 0, 60, 23, 28, 2, 1900), 1900, 3, 1, 0, 0},
      {typeTime(0, 0, 1500, 0, 30, 4, 2012), 2012, 5, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time.toString());
    EXPECT_EQ(c.year, c.time.getYear());
    EXPECT_EQ(c.month, c.time.getMonth());
    EXPECT_EQ(c.day, c.time.getDay());
    EXPECT_EQ(c.hours, c.time.getHours());
    EXPECT_EQ(c.minutes, c.time.getMinutes());
  }
}

TEST(TypeTime, CompareUsesAdjustedFields) {
  ScopedTz tz("UTC0");
  const typeTime base(500, 30, 20, 10, 15, 6, 2012);
  struct Case {
    typeTime other;
    int32_t expected;  // base.compare(other)
  };
  const std::vector<Case> cases = {
      {typeTime(500, 30, 20, 10, 15, 6, 2012), 0},
      {typeTime(500, 30, 20, 10, 15, 6, 2010), 2},
      {typeTime(500, 30, 20, 10, 15, 9, 2012), -3},
      {typeTime(500, 30, 20, 10, 14, 12, 2012), -6},  // month decides before day
      {typeTime(500, 30, 20, 13, 15, 6, 2012), -3},
      {typeTime(500, 30, 80, 9, 15, 6, 2012), 0},     // 9:80 is 10:20
      {typeTime(500, 10, 20, 10, 15, 6, 2012), 20},
      {typeTime(0, 30, 20, 10, 15, 6, 2012), 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.toString());
    EXPECT_EQ(c.expected, base.compare(c.other));
    EXPECT_EQ(-c.expected, c.other.compare(base));
    EXPECT_EQ(c.expected == 0, base == c.other);
    EXPECT_EQ(c.expected != 0, base != c.other);
    EXPECT_EQ(c.expected > 0, base > c.other);
    EXPECT_EQ(c.expected >= 0, base >= c.other);
    EXPECT_EQ(c.expected <= 0, base <= c.other);
    EXPECT_EQ(c.expected < 0, base < c.other);
  }
}

TEST(TypeTime, SettersCopiesAndReset) {
  ScopedTz tz("UTC0");
  typeTime t(1, 2, 3, 4, 5, 6, 2007);
  EXPECT_EQ(0, t.getType());
  EXPECT_EQ(4, t.getHours());  // fills the cache, which the setters must invalidate
  t.setHours(22);
  t.setYear(65536 + 2012);  // kept in 16 bits
  t.setMonth(12);
  t.setDay(24);
  t.setMinutes(59);
  t.setSeconds(58);
  t.setMillis(-1);
  EXPECT_EQ(L"2012/12/24 22:59:58", t.toString());
  EXPECT_EQ(65535, t.getMillis());

  typeTime copy(t);
  typeTime assigned;
  assigned = t;
  EXPECT_EQ(0, copy.compare(t));
  EXPECT_EQ(L"2012/12/24 22:59:58", assigned.toString());
  copy.setDay(1);
  EXPECT_EQ(24, t.getDay());

  t.reset();
  EXPECT_EQ(0, t.compare(typeTime()));
  EXPECT_EQ(L"0/00/00 00:00:00", t.toString());
}

TEST(TypeTime, LocalZoneAdjustmentIsStandardOffset) {
  const struct {
    const char* zone;
    int16_t expected;
  } cases[] = {{"UTC0", 0}, {kBerlin, -1}, {kNewYork, 5}, {kAlwaysSummer, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedTz tz(c.zone);
    EXPECT_EQ(c.expected, typeTime::getLocalTimeZoneAdjustment());
  }
}

TEST(TypeTime, TimeTConversions) {
  const struct {
    const char* zone;
    time_t t;
    const wchar_t* text;  // local wall-clock time of t
  } fromCases[] = {
      {"UTC0", 0, L"1970/01/01 00:00:00"},
      {kBerlin, k20120115T1100Z, L"2012/01/15 12:00:00"},
      {kBerlin, k20120715T1100Z, L"2012/07/15 13:00:00"},
      {kNewYork, k20120115T1100Z, L"2012/01/15 06:00:00"},
  };
  for (const auto& c : fromCases) {
    SCOPED_TRACE(c.zone);
    ScopedTz tz(c.zone);
    typeTime t;
    t.setMillis(7);
    EXPECT_EQ(0, t.convertFromTimeT(c.t));
    EXPECT_EQ(c.text, t.toString());
    EXPECT_EQ(0, t.getMillis());
    EXPECT_EQ(0, typeTime(c.t).compare(t));
  }

  // Fields are read as local standard time, in summer too.
  ScopedTz tz(kBerlin);
  time_t out = 0;
  EXPECT_EQ(0, typeTime(0, 0, 0, 12, 15, 1, 2012).convertToTimeT(out));
  EXPECT_EQ(k20120115T1100Z, out);
  EXPECT_EQ(0, typeTime(0, 0, 0, 12, 15, 7, 2012).convertToTimeT(out));
  EXPECT_EQ(k20120715T1100Z, out);
}

TEST(TypeTime, StructTmConversions) {
  ScopedTz tz("UTC0");
  struct tm in;
  std::memset(&in, 0, sizeof in);
  in.tm_sec = 9;
  in.tm_min = 7;
  in.tm_hour = 14;
  in.tm_mday = 5;
  in.tm_mon = 2;
  in.tm_year = 112;
  in.tm_wday = 4;
  in.tm_isdst = 1;
  const typeTime fromTm(in);
  EXPECT_EQ(L"2012/03/05 14:07:09", fromTm.toString());

  const struct tm out = fromTm.convertToStructTm(1);
  EXPECT_EQ(9, out.tm_sec);
  EXPECT_EQ(7, out.tm_min);
  EXPECT_EQ(14, out.tm_hour);
  EXPECT_EQ(5, out.tm_mday);
  EXPECT_EQ(2, out.tm_mon);
  EXPECT_EQ(112, out.tm_year);
  EXPECT_EQ(0, out.tm_wday);
  EXPECT_EQ(0, out.tm_yday);
  EXPECT_EQ(0, out.tm_isdst);

  // Input fields, not adjusted ones; a year before 1900 becomes 0.
  const struct tm early = typeTime(0, 0, 75, 10, 1, 1, 1850).convertToStructTm(1);
  EXPECT_EQ(75, early.tm_min);
  EXPECT_EQ(10, early.tm_hour);
  EXPECT_EQ(0, early.tm_year);
}

TEST(TypeTime, CurrentTimeIsLocalStandardTime) {
  for (const char* zone : {"UTC0", kBerlin, kNewYork, kAlwaysSummer}) {
    SCOPED_TRACE(zone);
    ScopedTz tz(zone);
    const time_t before = time(nullptr);
    typeTime now;
    now.getCurrentTime();
    const time_t after = time(nullptr);
    time_t back = 0;
    now.convertToTimeT(back);
    EXPECT_LE(before, back);
    EXPECT_GE(after, back);
    EXPECT_TRUE(now.isValid());
  }
  // Under daylight saving time the value is one hour behind the wall clock.
  // Between the wall clock's readings around the call, an hour back, however long a loaded
  // machine takes between them.
  ScopedTz tz(kAlwaysSummer);
  const typeTime before(time(nullptr));
  typeTime now;
  now.getCurrentTime();
  const typeTime after(time(nullptr));
  time_t nowT = 0, beforeT = 0, afterT = 0;
  now.convertToTimeT(nowT);
  before.convertToTimeT(beforeT);
  after.convertToTimeT(afterT);
  EXPECT_LE(beforeT - 3600, nowT);
  EXPECT_GE(afterT - 3600, nowT);
}

TEST(TypeTime, InputZoneMovesIntoLocalZone) {
  {
    ScopedTz tz(kBerlin);  // local zone -1
    typeTime t(0, 5, 30, 20, 31, 12, 2012);
    t.SetInputTimeZone(5);  // stated in New York standard time
    EXPECT_EQ(L"2013/01/01 02:30:05", t.toString());
    EXPECT_EQ(5, t.getSeconds());
    EXPECT_TRUE(t.isValid());
    t.SetInputTimeZoneToLocalTimeZone();
    EXPECT_EQ(L"2012/12/31 20:30:05", t.toString());
  }
  {
    ScopedTz tz("UTC0");
    typeTime t(0, 0, 0, 5, 1, 3, 2012);
    t.SetInputTimeZone(-9);  // stated at UTC+9
    EXPECT_EQ(2012, t.getYear());
    EXPECT_EQ(2, t.getMonth());
    EXPECT_EQ(29, t.getDay());
    EXPECT_EQ(20, t.getHours());
    EXPECT_EQ(0, typeTime(0, 0, 0, 20, 29, 2, 2012).compare(t));
    typeTime jan(0, 0, 0, 1, 1, 1, 2012);
    jan.SetInputTimeZone(-2);
    EXPECT_EQ(L"2011/12/31 23:00:00", jan.toString());
  }
}
