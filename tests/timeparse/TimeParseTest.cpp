// typeTime: field-letter parsing, strptime conversions to epoch time, and add/subtract.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "ErrorInfo.h"
#include "PeluxTypes.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;
using testsupport::TrailCode;

namespace {

const char kUtc[] = "UTC0";
// One hour east of Greenwich in winter, two in summer.
const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

struct Fields {
  int year, month, day, hours, minutes, seconds, millis;
};

void ExpectFields(const Fields& f, const typeTime& t, const std::wstring& what) {
  EXPECT_EQ(f.year, t.getYear()) << what;
  EXPECT_EQ(f.month, t.getMonth()) << what;
  EXPECT_EQ(f.day, t.getDay()) << what;
  EXPECT_EQ(f.hours, t.getHours()) << what;
  EXPECT_EQ(f.minutes, t.getMinutes()) << what;
  EXPECT_EQ(f.seconds, t.getSeconds()) << what;
  EXPECT_EQ(f.millis, t.getMillis()) << what;
}

class TimeParse : public ::testing::Test {
 protected:
  void SetUp() override {
    PinTimeZone(kUtc);
    CErrorInfo::clear();
  }
  void TearDown() override { CErrorInfo::clear(); }
};

}  // namespace

TEST_F(TimeParse, ParseStringByFieldLetters) {
  const struct {
    const wchar_t* text;
    const wchar_t* format;
    const wchar_t* separators;
    bool strict;
    int rc;
    Fields expected;
  } cases[] = {
      {L"12/25/09 10:30 PM", L"M.D.Y.H.m", L"/ :", true, 0, {2009, 12, 25, 22, 30, 0, 0}},
      {L"5 MAR 2012", L"D.M.Y", L" ", true, 0, {2012, 3, 5, 0, 0, 0, 0}},
      {L"2012-01-31 23:59:58.999", L"Y.M.D.H.m.S.s", L"- :.", true, 0, {2012, 1, 31, 23, 59, 58, 999}},
      // Month names: lower case is folded, a prefix picks the first month in calendar order.
      {L"ju 4 2010", L"M.D.Y", L" ", true, 0, {2010, 6, 4, 0, 0, 0, 0}},
      {L"4 Ma 2010", L"D.M.Y", L" ", true, 0, {2010, 3, 4, 0, 0, 0, 0}},
      {L"4 september 2010", L"D.M.Y", L" ", true, 0, {2010, 9, 4, 0, 0, 0, 0}},
      // Two-digit years: 80-99 are 19xx, below 80 are 20xx.
      {L"1/2/85", L"D.M.Y", L"/", true, 0, {1985, 2, 1, 0, 0, 0, 0}},
      {L"1/2/0", L"D.M.Y", L"/", true, 0, {2000, 2, 1, 0, 0, 0, 0}},
      {L"1/2/79", L"D.M.Y", L"/", true, 0, {2079, 2, 1, 0, 0, 0, 0}},
      // 12-hour clock and the 24 o'clock hour.
      {L"12:15 AM", L"H.m", L": ", true, 0, {0, 0, 0, 0, 15, 0, 0}},
      {L"12:15 PM", L"H.m", L": ", true, 0, {0, 0, 0, 12, 15, 0, 0}},
      {L"1:15 pm", L"H.m", L": ", true, 0, {0, 0, 0, 13, 15, 0, 0}},
      {L"24:00", L"H.m", L":", true, 0, {0, 0, 0, 0, 0, 0, 0}},
      {L"13:05 PM", L"H.m", L": ", true, 0, {0, 0, 0, 13, 5, 0, 0}},
      // Other letters skip a field; runs of separators make no empty fields; extra fields and
      // extra format parts are ignored.
      {L"Mon, 05 Mar 2012 10:11:12 GMT", L"G.D.M.Y.H.m.S.G", L" ,:", true, 0, {2012, 3, 5, 10, 11, 12, 0}},
      {L"//5//3//2012//", L"D.M.Y", L"/", true, 0, {2012, 3, 5, 0, 0, 0, 0}},
      {L"5 3 2012 7", L"D.M.Y", L" ", true, 0, {2012, 3, 5, 0, 0, 0, 0}},
      {L"5 3", L"D.M.Y.H", L" ", true, 0, {0, 3, 5, 0, 0, 0, 0}},
      // Failed checks: the strict walk stops at the first, the lenient one sets nothing for it
      // and goes on.
      {L"2009 XYZ 01", L"Y.M.D", L" ", true, -3, {2009, 13, 0, 0, 0, 0, 0}},
      {L"2009 XYZ 01", L"Y.M.D", L" ", false, 0, {2009, 13, 1, 0, 0, 0, 0}},
      {L"150/3/4", L"Y.M.D", L"/", false, 0, {0, 3, 4, 0, 0, 0, 0}},
      {L"150/3/4", L"Y.M.D", L"/", true, -3, {0, 0, 0, 0, 0, 0, 0}},
      {L"32/13/2010", L"D.M.Y", L"/", false, 0, {2010, 0, 0, 0, 0, 0, 0}},
      {L"x5/3/2010", L"D.M.Y", L"/", true, -3, {0, 0, 0, 0, 0, 0, 0}},
      {L"5/3/2010 25:60:60", L"D.M.Y.H.m.S", L"/ :", false, 0, {2010, 3, 5, 0, 0, 0, 0}},
      {L"10:20:30:1000", L"H.m.S.s", L":", true, -3, {0, 0, 0, 10, 20, 30, 0}},
  };
  for (const auto& c : cases) {
    typeTime out(5, 5, 5, 5, 5, 5, 2005);  // every field is overwritten
    EXPECT_EQ(c.rc, typeTime::parseString(c.text, c.format, c.separators, out, c.strict))
        << c.text << L" " << c.format;
    ExpectFields(c.expected, out, std::wstring(c.text) + L" " + c.format);
  }
  // parseString never records in the error trail, not even in strict mode.
  EXPECT_EQ(0, TrailCode());
}

TEST_F(TimeParse, ParseStringFirstExample) {
  typeTime out;
  ASSERT_EQ(0, typeTime::parseString(L"12/25/09 10:30 PM", L"M.D.Y.H.m", L"/ :", out, false));
  EXPECT_EQ(L"2009/12/25 22:30:00", out.toString());
}

TEST_F(TimeParse, StrptimeConversionsHonourTheZone) {
  const wchar_t* format = L"%Y-%m-%d %H:%M:%S";
  EXPECT_EQ(86400, typeTime::ParseDateStringToEpochTime(L"1970-01-02 00:00:00", format, true));
  EXPECT_EQ(86400, typeTime::ParseDateStringToEpochTime(L"1970-01-02 00:00:00", format, false));

  PinTimeZone(kCentralEurope);
  // Winter: local is one hour ahead of UTC; summer: two.
  EXPECT_EQ(1325372400, typeTime::ParseDateStringToEpochTime(L"2012-01-01 00:00:00", format, true));
  EXPECT_EQ(1325376000, typeTime::ParseDateStringToEpochTime(L"2012-01-01 00:00:00", format, false));
  EXPECT_EQ(1341136800, typeTime::ParseDateStringToEpochTime(L"2012-07-01 12:00:00", format, true));
  EXPECT_EQ(1341144000, typeTime::ParseDateStringToEpochTime(L"2012-07-01 12:00:00", format, false));
  EXPECT_EQ(0, TrailCode());
}

TEST_F(TimeParse, StrptimeFailuresRecordInvalidArgs) {
  EXPECT_EQ(-1, typeTime::ParseDateStringToEpochTime(L"not a date", L"%Y-%m-%d", true));
  EXPECT_EQ(-3, TrailCode());
  CErrorInfo::clear();

  typeTime out(0, 9, 7, 14, 5, 3, 2012);
  EXPECT_EQ(-1, typeTime::parseDateStringToPeluxTypeTime(L"2012/13/45", L"%Y-%m-%d", out, true));
  EXPECT_EQ(L"2012/03/05 14:07:09", out.toString());  // untouched
  EXPECT_EQ(-3, TrailCode());
}

TEST_F(TimeParse, ParseDateStringIntoTypeTime) {
  PinTimeZone(kCentralEurope);
  typeTime out;
  ASSERT_EQ(0, typeTime::parseDateStringToPeluxTypeTime(L"2012-03-05 14:07:09",
                                                         L"%Y-%m-%d %H:%M:%S", out, true));
  EXPECT_EQ(L"2012/03/05 14:07:09", out.toString());
  // The same text read as UTC shows one hour later in this zone's winter.
  ASSERT_EQ(0, typeTime::parseDateStringToPeluxTypeTime(L"2012-03-05 14:07:09",
                                                        L"%Y-%m-%d %H:%M:%S", out, false));
  EXPECT_EQ(L"2012/03/05 15:07:09", out.toString());
  // A time that parses but lies outside the valid years is refused.
  EXPECT_EQ(-1, typeTime::parseDateStringToPeluxTypeTime(L"2600-01-01", L"%Y-%m-%d", out, true));
}

TEST_F(TimeParse, ConvertTypeTimeToEpochTime) {
  EXPECT_EQ(0, typeTime::ConvertTypeTimeToEpochTime(typeTime(), true));
  EXPECT_EQ(0, typeTime::ConvertTypeTimeToEpochTime(typeTime(), false));
  EXPECT_EQ(86401, typeTime::ConvertTypeTimeToEpochTime(typeTime(0, 1, 0, 0, 2, 1, 1970), true));

  PinTimeZone(kCentralEurope);
  const typeTime summer(0, 30, 15, 10, 1, 7, 2012);
  EXPECT_EQ(1341130530, typeTime::ConvertTypeTimeToEpochTime(summer, true));
  EXPECT_EQ(1341137730, typeTime::ConvertTypeTimeToEpochTime(summer, false));
  // Minutes beyond 59 are carried into the hours before conversion.
  EXPECT_EQ(1341130530,
            typeTime::ConvertTypeTimeToEpochTime(typeTime(0, 30, 75, 9, 1, 7, 2012), true));
}

TEST_F(TimeParse, AddAndSubtractWorkOnEpochSeconds) {
  typeTime self(time_t(1000000));
  EXPECT_EQ(0, self.subtract(self));
  EXPECT_EQ(typeTime(time_t(1)), self);
  EXPECT_EQ(L"1970/01/01 00:00:01", self.toString());

  typeTime a(time_t(5000));
  const typeTime b(time_t(2000));
  EXPECT_EQ(0, a.subtract(b));
  EXPECT_EQ(typeTime(time_t(3001)), a);  // the difference plus one second
  EXPECT_EQ(0, a.add(b));
  EXPECT_EQ(typeTime(time_t(5000)), a);  // the sum minus one second
  EXPECT_EQ(0, TrailCode());
}
