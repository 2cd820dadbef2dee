// Value types shared by every interface: the abstract typeObject, the date and time value
// typeTime and the owned byte buffer typeByteStream. The order of the virtual operations of
// each class is part of the binary interface: add new ones only at the end.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class typeObject {
 public:
  virtual ~typeObject();
  virtual int32_t getType() const = 0;
};

// A broken-down date and time (16-bit fields) stated in a whole-hour time zone.
//
// The input zone is UTC minus the local standard time of the zone the input fields are stated
// in, in hours (a machine at UTC+1 has -1, summer and winter alike). Minutes, hours, day, month
// and year are read back as "adjusted" fields: the input time moved into the local zone, with
// 60 or more minutes carried into the hours and the date rolled over when the hours leave the
// day. Seconds and milliseconds are read back as given. The adjusted fields are a cache that
// every setter invalidates; getters refresh it, so one value must not be used by two threads
// at once.
class typeTime : typeObject {
 public:
  typeTime();
  // Milliseconds first, year last; the input zone is the local zone.
  typeTime(int millis, int seconds, int minutes, int hours, int day, int month, int year);
  typeTime(const typeTime& other);
  explicit typeTime(const struct tm& brokenDown);
  // The local time of `t` (milliseconds 0).
  explicit typeTime(time_t t);

  ~typeTime() override;
  int32_t getType() const override;  // always 0

  // Difference (this - other) of the first differing field: year, month, day, hours, minutes
  // (adjusted), seconds, milliseconds; 0 when equal.
  virtual int32_t compare(const typeTime& other) const;
  virtual bool operator==(const typeTime& other) const;
  virtual bool operator!=(const typeTime& other) const;
  virtual bool operator>(const typeTime& other) const;
  virtual bool operator>=(const typeTime& other) const;
  virtual bool operator<=(const typeTime& other) const;
  virtual bool operator<(const typeTime& other) const;
  // Copies every field, the adjusted ones and their flag included.
  virtual typeTime& operator=(const typeTime& other);
  // All input fields 0, input zone = local zone.
  virtual void reset();
  // Epoch arithmetic; always 0.
  virtual int32_t add(const typeTime& other);
  virtual int32_t subtract(const typeTime& other);
  // The current local standard time (one hour behind the wall clock during daylight saving).
  virtual void getCurrentTime();
  // "2012/03/05 14:07:09": adjusted year/month/day hours, input minutes and seconds.
  virtual std::wstring toString() const;
  // The same text in a new array (new[]); the caller deletes it with delete[].
  virtual wchar_t* toNoStlString() const;

  virtual uint16_t getMillis() const;
  virtual uint16_t getSeconds() const;
  virtual uint16_t getMinutes() const;
  virtual uint16_t getHours() const;
  virtual uint16_t getDay() const;
  virtual uint16_t getMonth() const;
  virtual uint16_t getYear() const;

  // Each value is kept in 16 bits.
  virtual void setMillis(int value);
  virtual void setSeconds(int value);
  virtual void setMinutes(int value);
  virtual void setHours(int value);
  virtual void setDay(int value);
  virtual void setMonth(int value);
  virtual void setYear(int value);

  // Fields from the local time of `t`, milliseconds 0, input zone = local zone; returns 0.
  virtual int32_t convertFromTimeT(time_t t);
  // mktime of convertToStructTm(true); returns 0.
  virtual int32_t convertToTimeT(time_t& out) const;
  // Input seconds, minutes, hours, day; month - 1; year - 1900 (0 below 1900); week day,
  // year day and daylight-saving flag 0. A non-zero flag refreshes the adjusted fields first.
  virtual struct tm convertToStructTm(int8_t adjustFirst) const;
  // Input fields from `brokenDown` (milliseconds 0, month + 1, year + 1900), local zone.
  virtual void convertFromStructTm(const struct tm& brokenDown);
  virtual void SetInputTimeZoneToLocalTimeZone();
  virtual void SetInputTimeZone(int8_t hours);
  // Adjusted year 1900-2500, month 1-12, day 1-31, hours <= 23; input minutes and seconds
  // <= 59; milliseconds <= 999. The day is not checked against the month's length.
  virtual bool isValid() const;

  // UTC minus local standard time, in hours.
  static int16_t getLocalTimeZoneAdjustment();
  // Brings the adjusted fields up to date when they are stale.
  void AdjustTime() const;

  // Text to epoch time with strptime conversions (`local` false: the text is UTC); -1 on failure.
  static time_t ParseDateStringToEpochTime(const wchar_t* text, const wchar_t* format, bool local);
  // The same into a typeTime: 0, or -1 on failure or when the result is not valid.
  static int32_t parseDateStringToPeluxTypeTime(const wchar_t* text, const wchar_t* format,
                                                typeTime& out, bool local);
  // Epoch time of `time`; 0 for a default (all-zero) value.
  static time_t ConvertTypeTimeToEpochTime(const typeTime& time, bool local);
  // Text to typeTime by field letters ("Y.M.D.H.m.S" ...): 0, or -3 when `strict` and a field
  // failed its check.
  static int32_t parseString(const wchar_t* text, const wchar_t* format,
                             const wchar_t* separators, typeTime& out, bool strict);

 private:
  // Input fields.
  uint16_t m_millis;
  uint16_t m_seconds;
  uint16_t m_minutes;
  uint16_t m_hours;
  uint16_t m_day;
  uint16_t m_month;
  uint16_t m_year;
  // Adjusted fields: the input time in the local zone, refreshed by AdjustTime.
  mutable uint16_t m_adjMinutes;
  mutable uint16_t m_adjHours;
  mutable uint16_t m_adjDay;
  mutable uint16_t m_adjMonth;
  mutable uint16_t m_adjYear;
  int16_t m_inputZone;
  mutable bool m_adjusted;
};

// An owned byte buffer (allocated with malloc) and its length. Copies are deep.
class typeByteStream {
 public:
  typeByteStream();
  // A buffer of `size` bytes copied from `data`, or zero bytes when `data` is null.
  // A size of 0 or less gives an empty stream.
  typeByteStream(const unsigned char* data, int32_t size);
  typeByteStream(const typeByteStream& other);

  virtual ~typeByteStream();
  // Resizes the buffer (bytes added at the end are 0) and returns it. On failure, or for a
  // negative size, the old buffer and size stay and the result is null; size 0 frees it.
  virtual unsigned char* realloc(int32_t size);
  virtual typeByteStream& operator=(const typeByteStream& other);
  virtual bool operator==(const typeByteStream& other) const;
  virtual int32_t getSize() const;
  // The byte at `index`, or 0 outside the stream.
  virtual unsigned char operator[](int32_t index) const;
  // Stores the byte: 0, or -6 (PRC_ERR_NOT_FOUND) outside the stream.
  virtual int32_t set(int32_t index, unsigned char value);
  virtual unsigned char* getPtr();
  virtual const unsigned char* getConstPtr() const;

 private:
  unsigned char* m_data;
  int32_t m_size;
};
