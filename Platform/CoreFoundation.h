// A small object layer with reference-counted handles for strings, numbers, booleans, dates,
// data, arrays, dictionaries, keyed-archive references, URLs, time zones, locales and the date
// and number formatters, plus property-list reading (XML and binary) and writing (XML, and binary
// for tools and tests). It is the platform layer the property-list bridge and the application
// lookups are written against.
//
// Rules of ownership: a function whose name contains "Create" or "Copy" hands out a new reference
// that the caller gives back with CFRelease; a "Get" function lends its result, which lives as long
// as the object it came from. The two booleans, the CFSTR strings and the named key constants are
// never freed. CFRelease and CFRetain accept a null reference and do nothing with it.
//
// Objects are immutable once made, so one object may be read from several threads at once. The one
// exception is a mutable dictionary, which only its maker fills, before it hands it on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- basic types ----

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int64_t SInt64;
typedef uint16_t UniChar;

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef double CFTimeInterval;
// Seconds from 1 January 2001 00:00:00 UTC.
typedef double CFAbsoluteTime;

typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
  CFRange r;
  r.location = location;
  r.length = length;
  return r;
}

// Every handle points at one of these; the layout is private to the implementation.
struct VelCFObject;

typedef const void* CFTypeRef;
typedef const struct VelCFObject* CFStringRef;
typedef const struct VelCFObject* CFNumberRef;
typedef const struct VelCFObject* CFBooleanRef;
typedef const struct VelCFObject* CFDateRef;
typedef const struct VelCFObject* CFDataRef;
typedef const struct VelCFObject* CFArrayRef;
typedef const struct VelCFObject* CFDictionaryRef;
typedef struct VelCFObject* CFMutableDictionaryRef;
typedef const struct VelCFObject* CFKeyedArchiverUIDRef;
typedef const struct VelCFObject* CFURLRef;
typedef const struct VelCFObject* CFTimeZoneRef;
typedef const struct VelCFObject* CFLocaleRef;
typedef const struct VelCFObject* CFDateFormatterRef;
typedef const struct VelCFObject* CFNumberFormatterRef;
typedef const struct VelCFObject* CFErrorRef;
typedef const struct VelCFObject* CFAllocatorRef;
// A property list is a string, number, boolean, date, data, array or dictionary (and, inside
// keyed archives, a keyed-archive reference).
typedef CFTypeRef CFPropertyListRef;

// Only the default allocator exists.
#define kCFAllocatorDefault ((CFAllocatorRef)0)

// ---- every object ----

CFTypeRef CFRetain(CFTypeRef obj);
void CFRelease(CFTypeRef obj);
CFIndex CFGetRetainCount(CFTypeRef obj);
CFTypeID CFGetTypeID(CFTypeRef obj);
// Value equality: strings by characters, numbers by value (an integer equals the same real),
// dates by time, data by bytes, arrays and dictionaries by content; different kinds never equal.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef obj);
// Writes a short description to the standard error stream; a string is written as its text.
void CFShow(CFTypeRef obj);

// ---- strings (UTF-16 code units inside) ----

typedef UInt32 CFStringEncoding;
enum {
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100
};

CFTypeID CFStringGetTypeID(void);
// NULL when the bytes are not valid in the encoding (ASCII admits bytes 0 to 0x7F only).
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// As above over a counted byte run, which may hold NUL bytes. An external representation may start
// with a byte-order mark (UTF-8), which is dropped.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
// Length in UTF-16 code units.
CFIndex CFStringGetLength(CFStringRef str);
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx);
// Writes the whole string and a terminating NUL; false (buffer untouched) when it does not fit or a
// character cannot be written in the encoding.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Converts the characters of range into bytes. A character that the encoding cannot hold becomes
// lossByte, or ends the conversion when lossByte is 0. With a null buffer nothing is written and
// maxBufLen is not looked at: the call only measures. Returns the number of UTF-16 units converted
// and stores the byte count in *usedBufLen when given. A surrogate pair converts whole or not at all.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);
// A string made once per distinct text (ASCII or UTF-8) and never freed.
CFStringRef VelCFConstantString(const char* cStr);
#define CFSTR(text) VelCFConstantString("" text "")

// ---- numbers ----

typedef CFIndex CFNumberType;
enum {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14
};

CFTypeID CFNumberGetTypeID(void);
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void* valuePtr);
// kCFNumberFloat64Type for reals, kCFNumberSInt64Type for integers.
CFNumberType CFNumberGetType(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// Stores the value converted to theType. False when the conversion loses anything: an integer that
// does not fit the type, a real with a fraction asked for as an integer, a real out of range.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

// ---- booleans ----

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
CFTypeID CFBooleanGetTypeID(void);
Boolean CFBooleanGetValue(CFBooleanRef boolean);

// ---- dates and calendar fields ----

typedef struct {
  SInt32 year;
  SInt8 month;
  SInt8 day;
  SInt8 hour;
  SInt8 minute;
  double second;
} CFGregorianDate;

CFTypeID CFDateGetTypeID(void);
CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

CFTypeID CFTimeZoneGetTypeID(void);
// The zone the C library's local time uses (the TZ setting), daylight saving included.
CFTimeZoneRef CFTimeZoneCopySystem(void);
// The calendar fields of a time in a zone; a null zone means UTC. A time too far from the present
// to be told in calendar fields gives all fields 0.
CFGregorianDate CFAbsoluteTimeGetGregorianDate(CFAbsoluteTime at, CFTimeZoneRef tz);
// The time of calendar fields in a zone (null: UTC); fields out of range carry over as in mktime.
CFAbsoluteTime CFGregorianDateGetAbsoluteTime(CFGregorianDate gdate, CFTimeZoneRef tz);

// ---- data ----

CFTypeID CFDataGetTypeID(void);
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);
void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer);

// ---- arrays and dictionaries ----

// How a collection treats its members: the standard sets hold a reference to each member and
// compare them by value; a null set of callbacks keeps plain pointers compared by address.
typedef struct VelCFCollectionCallBacks CFArrayCallBacks;
typedef struct VelCFCollectionCallBacks CFDictionaryKeyCallBacks;
typedef struct VelCFCollectionCallBacks CFDictionaryValueCallBacks;
extern const CFArrayCallBacks kCFTypeArrayCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFArrayGetTypeID(void);
CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
// NULL for an index outside the array.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx);

CFTypeID CFDictionaryGetTypeID(void);
// A key given twice keeps the value given last.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
// An empty dictionary to fill with CFDictionarySetValue (the capacity is a hint and may be 0).
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
// Adds the key with the value, or gives an equal key already there the new value.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
// Fills both arrays (either may be null) with CFDictionaryGetCount entries, in one order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values);
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);

// ---- keyed-archive references ----

CFTypeID CFKeyedArchiverUIDGetTypeID(void);
CFKeyedArchiverUIDRef CFKeyedArchiverUIDCreate(CFAllocatorRef alloc, uint32_t value);
uint32_t CFKeyedArchiverUIDGetValue(CFKeyedArchiverUIDRef uid);

// ---- URLs and file resources ----

typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0 };

// Error codes of the resource calls.
enum {
  kCFURLUnknownError = -10,
  kCFURLUnknownSchemeError = -11,
  kCFURLResourceNotFoundError = -12,
  kCFURLResourceAccessViolationError = -13,
  kCFURLImproperArgumentsError = -15
};

// Property key of CFURLCreateDataAndPropertiesFromResource: a boolean, whether the file exists.
extern const CFStringRef kCFURLFileExists;

CFTypeID CFURLGetTypeID(void);
// A "file://localhost/..." URL of the path (made absolute against the current folder when
// relative); a folder URL ends with "/". NULL for an empty path or an unknown style.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
// A URL of the text "scheme:rest" as given; NULL when the text has no scheme, holds characters
// outside printable ASCII or spaces, or when a base URL is given (not supported here).
CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef urlString, CFURLRef baseURL);
CFStringRef CFURLGetString(CFURLRef url);
// The file-system path of a file URL, decoded, without a trailing "/", NUL-terminated; false when
// the URL is not a file URL or the buffer is too small.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
// Reads a file URL's whole content into *resourceData (when asked for) and the properties named by
// desiredProperties (all known ones when null) into *propertiesDict (when asked for). True when
// everything asked for was had; false with *errorCode set otherwise, the properties still given.
Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef alloc, CFURLRef url,
                                                 CFDataRef* resourceData, CFDictionaryRef* propertiesDict,
                                                 CFArrayRef desiredProperties, SInt32* errorCode);
// Creates or replaces the file with the data; properties are not supported (must be null).
// *errorCode is 0 on success.
Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite,
                                              CFDictionaryRef propertiesToWrite, SInt32* errorCode);

// ---- property lists ----

typedef CFIndex CFPropertyListFormat;
enum {
  kCFPropertyListXMLFormat_v1_0 = 100,
  kCFPropertyListBinaryFormat_v1_0 = 200
};
enum {
  kCFPropertyListImmutable = 0,
  kCFPropertyListMutableContainers = 1,
  kCFPropertyListMutableContainersAndLeaves = 2
};

// Parses XML or binary property-list bytes. Returns NULL and, when errorString is given, a new
// string telling why, when the bytes are not a property list. Every object made is immutable.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption, CFStringRef* errorString);
// The XML property-list bytes of a list; NULL when the list holds an object that a property list
// cannot (a dictionary key that is not a string, a URL, ...).
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef propertyList);
// The bytes of a list in the XML or the binary format; options must be 0; *error is set to NULL.
CFDataRef CFPropertyListCreateData(CFAllocatorRef alloc, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags options, CFErrorRef* error);

// ---- locale and formatters ----

CFTypeID CFLocaleGetTypeID(void);
// The user's locale: the one the environment names for the C library (LC_ALL, then the category's
// own variable, then LANG), falling back to "C" when that one is not installed.
CFLocaleRef CFLocaleCopyCurrent(void);

typedef CFIndex CFDateFormatterStyle;
enum {
  kCFDateFormatterNoStyle = 0,
  kCFDateFormatterShortStyle = 1
};
CFTypeID CFDateFormatterGetTypeID(void);
// Dates are written in the system time zone: the short date style is the locale's numeric date,
// the short time style its time of day; NoStyle leaves that part out.
CFDateFormatterRef CFDateFormatterCreate(CFAllocatorRef alloc, CFLocaleRef locale,
                                         CFDateFormatterStyle dateStyle, CFDateFormatterStyle timeStyle);
CFStringRef CFDateFormatterCreateStringWithDate(CFAllocatorRef alloc, CFDateFormatterRef formatter,
                                                CFDateRef date);

typedef CFIndex CFNumberFormatterStyle;
enum { kCFNumberFormatterNoStyle = 0 };
CFTypeID CFNumberFormatterGetTypeID(void);
// The plain style writes whole numbers without grouping; a real is rounded to a whole number
// (halves to even). NULL for a style other than the plain one.
CFNumberFormatterRef CFNumberFormatterCreate(CFAllocatorRef alloc, CFLocaleRef locale,
                                             CFNumberFormatterStyle style);
CFStringRef CFNumberFormatterCreateStringWithNumber(CFAllocatorRef alloc, CFNumberFormatterRef formatter,
                                                    CFNumberRef number);

#ifdef __cplusplus
}
#endif
