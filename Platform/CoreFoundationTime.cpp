// Calendar fields, the system time zone, the current locale and the date and number formatters
// of the platform object layer. The system time zone is the C library's local time (TZ).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <sys/time.h>

#include "CoreFoundation.h"
#include "CoreFoundationInternal.h"

using namespace velcf;

namespace {

// Times further than this from the reference date are not told in calendar fields.
constexpr double kMaxAbsolute = 1.0e13;  // about 317,000 years

// There is one system zone; every copy hands out a new reference to its own object so that
// releasing follows the usual rules.
TimeZone* NewSystemZone() { return new TimeZone(); }

}  // namespace

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return (double)tv.tv_sec - kUnixToAbsolute + (double)tv.tv_usec / 1.0e6;
}

CFTypeID CFTimeZoneGetTypeID(void) { return kVelTypeTimeZone; }

CFTimeZoneRef CFTimeZoneCopySystem(void) {
  tzset();
  return NewSystemZone();
}

CFGregorianDate CFAbsoluteTimeGetGregorianDate(CFAbsoluteTime at, CFTimeZoneRef tz) {
  CFGregorianDate g;
  memset(&g, 0, sizeof g);
  if (!std::isfinite(at) || std::fabs(at) > kMaxAbsolute) return g;
  double whole = std::floor(at);
  double fraction = at - whole;
  time_t t = (time_t)(whole + kUnixToAbsolute);
  struct tm tmv;
  memset(&tmv, 0, sizeof tmv);
  bool ok = As<TimeZone>(tz, kVelTypeTimeZone) != nullptr ? localtime_r(&t, &tmv) != nullptr
                                                           : gmtime_r(&t, &tmv) != nullptr;
  if (!ok) return g;
  g.year = tmv.tm_year + 1900;
  g.month = (SInt8)(tmv.tm_mon + 1);
  g.day = (SInt8)tmv.tm_mday;
  g.hour = (SInt8)tmv.tm_hour;
  g.minute = (SInt8)tmv.tm_min;
  g.second = (double)tmv.tm_sec + fraction;
  return g;
}

CFAbsoluteTime CFGregorianDateGetAbsoluteTime(CFGregorianDate gdate, CFTimeZoneRef tz) {
  double whole = std::floor(gdate.second);
  double fraction = gdate.second - whole;
  struct tm tmv;
  memset(&tmv, 0, sizeof tmv);
  tmv.tm_year = gdate.year - 1900;
  tmv.tm_mon = gdate.month - 1;
  tmv.tm_mday = gdate.day;
  tmv.tm_hour = gdate.hour;
  tmv.tm_min = gdate.minute;
  tmv.tm_sec = std::isfinite(whole) ? (int)whole : 0;
  time_t t;
  if (As<TimeZone>(tz, kVelTypeTimeZone) != nullptr) {
    tmv.tm_isdst = -1;
    t = mktime(&tmv);
  } else {
    t = timegm(&tmv);
  }
  return (double)t - kUnixToAbsolute + fraction;
}

// ---- locale ----

CFTypeID CFLocaleGetTypeID(void) { return kVelTypeLocale; }

CFLocaleRef CFLocaleCopyCurrent(void) { return new Locale(); }

namespace {

// The locale the environment names for a category set, or "C" when it is not installed.
locale_t OpenEnvironmentLocale(int mask) {
  locale_t loc = newlocale(mask, "", (locale_t)0);
  if (loc == (locale_t)0) loc = newlocale(mask, "C", (locale_t)0);
  return loc;
}

}  // namespace

// ---- date formatter ----

velcf::DateFormatter::~DateFormatter() {
  if (loc != (locale_t)0) freelocale(loc);
}

CFTypeID CFDateFormatterGetTypeID(void) { return kVelTypeDateFormatter; }

CFDateFormatterRef CFDateFormatterCreate(CFAllocatorRef, CFLocaleRef locale, CFDateFormatterStyle dateStyle,
                                         CFDateFormatterStyle timeStyle) {
  if (locale != nullptr && As<Locale>(locale, kVelTypeLocale) == nullptr) return nullptr;
  if ((dateStyle != kCFDateFormatterNoStyle && dateStyle != kCFDateFormatterShortStyle) ||
      (timeStyle != kCFDateFormatterNoStyle && timeStyle != kCFDateFormatterShortStyle))
    return nullptr;
  DateFormatter* f = new DateFormatter();
  f->dateStyle = dateStyle;
  f->timeStyle = timeStyle;
  f->loc = OpenEnvironmentLocale(LC_TIME_MASK);
  if (f->loc == (locale_t)0) {
    delete f;
    return nullptr;
  }
  return f;
}

CFStringRef CFDateFormatterCreateStringWithDate(CFAllocatorRef, CFDateFormatterRef formatter, CFDateRef date) {
  const DateFormatter* f = As<DateFormatter>(formatter, kVelTypeDateFormatter);
  const Date* d = As<Date>(date, kVelTypeDate);
  if (f == nullptr || d == nullptr || !std::isfinite(d->at) || std::fabs(d->at) > kMaxAbsolute) return nullptr;
  time_t t = (time_t)(std::floor(d->at) + kUnixToAbsolute);
  tzset();
  struct tm tmv;
  if (localtime_r(&t, &tmv) == nullptr) return nullptr;
  std::string format;
  if (f->dateStyle == kCFDateFormatterShortStyle) format = nl_langinfo_l(D_FMT, f->loc);
  if (f->timeStyle == kCFDateFormatterShortStyle) {
    if (!format.empty()) format += " ";
    format += "%H:%M";
  }
  char buf[256];
  size_t n = format.empty() ? 0 : strftime_l(buf, sizeof buf, format.c_str(), &tmv, f->loc);
  return MakeStringFromUtf8(std::string(buf, n));
}

// ---- number formatter ----

CFTypeID CFNumberFormatterGetTypeID(void) { return kVelTypeNumberFormatter; }

CFNumberFormatterRef CFNumberFormatterCreate(CFAllocatorRef, CFLocaleRef locale, CFNumberFormatterStyle style) {
  if (locale != nullptr && As<Locale>(locale, kVelTypeLocale) == nullptr) return nullptr;
  if (style != kCFNumberFormatterNoStyle) return nullptr;
  return new NumberFormatter();
}

CFStringRef CFNumberFormatterCreateStringWithNumber(CFAllocatorRef, CFNumberFormatterRef formatter, CFNumberRef number) {
  if (As<NumberFormatter>(formatter, kVelTypeNumberFormatter) == nullptr) return nullptr;
  const Number* n = As<Number>(number, kVelTypeNumber);
  if (n == nullptr) return nullptr;
  char buf[512];
  switch (n->kind) {
    case Number::kInteger:
      snprintf(buf, sizeof buf, "%lld", (long long)n->i);
      break;
    case Number::kBigUnsigned:
      snprintf(buf, sizeof buf, "%llu", (unsigned long long)n->u);
      break;
    case Number::kReal:
    default:
      if (std::isnan(n->d)) {
        snprintf(buf, sizeof buf, "NaN");
      } else if (std::isinf(n->d)) {
        snprintf(buf, sizeof buf, "%s", n->d < 0 ? "-\xE2\x88\x9E" : "\xE2\x88\x9E");
      } else {
        // "%.0f" rounds halves to even; a result of minus zero is written as 0.
        double r = std::nearbyint(n->d);
        snprintf(buf, sizeof buf, "%.0f", r == 0.0 ? 0.0 : r);
      }
      break;
  }
  return MakeStringFromUtf8(buf);
}
