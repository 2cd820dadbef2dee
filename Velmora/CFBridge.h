// Conversions between property-list objects of the platform layer and the framework's values.
//
// A tree read from a property list holds: dictionaries as maps whose keys carry the "\s" tag,
// arrays as vectors, strings as "\s" + text, booleans as "\b0" / "\b1", reals as "\d" + the value
// with six decimals, integers that fit 32 bits as integers, dates as typeTime (system time zone,
// whole seconds) and data as typeByteStream. Writing takes the same forms back; a map key loses
// its first two characters.
//
// Every function returning a result code hands it to the error funnel, except
// CF_CFStringToWString. Objects handed out through an out-parameter are new references owned by
// the caller (CFRelease); objects passed in are borrowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "Property.h"

namespace Pelux {

typedef std::vector<typeProperty> typePropertyVec;
typedef hash_map<std::wstring, typeProperty> typePropertyMap;

// ---- trees ----

// Sets `out` from a property-list object; -1 (and `out` unchanged) for an object of another kind,
// an integer beyond 32 bits or any failure below it.
int32_t ConvertCFTypeToTypeProperty(typeProperty& out, CFTypeRef object);
// Makes the object for a value. Every value of a written tree must give an object: an empty value,
// a text shorter than two characters and a text whose tag is not "\s", "\b0", "\b1" or "\d" are
// refused with -1, `out` not written; so is a tree of vectors and maps nested more than 1024 deep,
// deeper than a worker thread's stack lets the objects be written out as text.
int32_t ConvertTypePropertyToCFType(const typeProperty& value, CFTypeRef& out);
// Collection steps of the two above. A failing element or entry gives -1; on reading, what was
// converted before it stays in the output.
int32_t ConvertCFArrayToTypePropertyVec(typePropertyVec& out, CFArrayRef array);
int32_t ConvertCFDictionaryToTypePropertyMap(typePropertyMap& out, CFDictionaryRef dict);
int32_t ConvertTypePropertyVecToCFArray(const typePropertyVec& vec, CFArrayRef& out);
// A key shorter than two characters is refused with -1.
int32_t ConvertTypePropertyMapToCFDictionary(const typePropertyMap& map, CFDictionaryRef& out);

// ---- scalars ----

// "\s" + the text (UTF-8 on the way, so it ends at a NUL character).
int32_t ConvertCFStringToTypeCharStr(std::wstring& out, CFStringRef str);
// The text without its first two characters; -1 for a text shorter than two characters.
int32_t ConvertTypeCharStrToCFString(const std::wstring& text, CFStringRef& out);
int32_t ConvertCFBooleanToBoolean(std::wstring& out, CFBooleanRef value);
// Exactly "\b0" or "\b1"; anything else -1.
int32_t ConvertBooleanToCFBoolean(const std::wstring& text, CFBooleanRef& out);
// Reals: "\d" + "%lf"; integers: kind 1, -1 when the value does not fit 32 bits.
int32_t ConvertCFNumberToTypeProperty(typeProperty& out, CFNumberRef number);
int32_t ConvertTypeI32ToCFNumber(int32_t value, CFNumberRef& out);
// Drops the first two characters of `text` (the caller's string changes) and reads the rest as a
// real with wcstod (0 when there is no number).
int32_t ConvertDoubleToCFNumber(std::wstring& text, CFNumberRef& out);
int32_t ConvertCFDataToTypeByteStream(typeByteStream& out, CFDataRef data);
int32_t ConvertTypeByteStreamToCFData(const typeByteStream& bytes, CFDataRef& out);

// ---- times ----

// Calendar fields in the system time zone; the fraction of a second is dropped, the
// milliseconds and the input zone of `out` stay as they were. Always 0.
int32_t CF_CFAbsoluteTimeToTypeTime(CFAbsoluteTime at, typeTime& out);
// The time's (local) fields without milliseconds, in the system time zone. Always 0.
int32_t CF_TypeTimeToCFAbsoluteTime(CFAbsoluteTime& out, const typeTime& time);
// -1 (`out` unchanged) for a date outside the years 1 to 9999, which a typeTime cannot hold or a
// property list cannot write back.
int32_t ConvertCFDateToTypeTime(typeTime& out, CFDateRef date);
int32_t ConvertTypeTimeToCFDate(const typeTime& time, CFDateRef& out);

// ---- other ----

// An ASCII string of at most 511 characters into `out`: 0; -3 for a null reference, -10 when it
// does not fit. Returned directly, not through the funnel; `out` untouched on failure.
int32_t CF_CFStringToWString(const CFStringRef& str, std::wstring& out);

// For each byte its value in the base64 alphabet (A-Z, a-z, 0-9, '+', '/'), 65 for any other.
extern const unsigned char base64DecodeLookup[256];
// Decodes base64 text, skipping every byte outside the alphabet. `length` with all bits set means
// the length of the NUL-terminated text. Returns a malloc'ed buffer (free it with free) of
// ((length + 3) / 4) * 3 bytes, of which *outputLength (when given) are decoded; no NUL is added.
unsigned char* NewBase64Decode(const char* input, size_t length, size_t* outputLength);

}  // namespace Pelux

using Pelux::typePropertyVec;
using Pelux::typePropertyMap;
using Pelux::ConvertCFTypeToTypeProperty;
using Pelux::ConvertTypePropertyToCFType;
using Pelux::ConvertCFArrayToTypePropertyVec;
using Pelux::ConvertCFDictionaryToTypePropertyMap;
using Pelux::ConvertTypePropertyVecToCFArray;
using Pelux::ConvertTypePropertyMapToCFDictionary;
using Pelux::ConvertCFStringToTypeCharStr;
using Pelux::ConvertTypeCharStrToCFString;
using Pelux::ConvertCFBooleanToBoolean;
using Pelux::ConvertBooleanToCFBoolean;
using Pelux::ConvertCFNumberToTypeProperty;
using Pelux::ConvertTypeI32ToCFNumber;
using Pelux::ConvertDoubleToCFNumber;
using Pelux::ConvertCFDataToTypeByteStream;
using Pelux::ConvertTypeByteStreamToCFData;
using Pelux::CF_CFAbsoluteTimeToTypeTime;
using Pelux::CF_TypeTimeToCFAbsoluteTime;
using Pelux::ConvertCFDateToTypeTime;
using Pelux::ConvertTypeTimeToCFDate;
using Pelux::CF_CFStringToWString;
using Pelux::base64DecodeLookup;
using Pelux::NewBase64Decode;
