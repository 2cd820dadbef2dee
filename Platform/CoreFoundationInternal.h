// Private object layout of the platform object layer, shared by its source files only.
#pragma once

#include <atomic>
#include <clocale>
#include <cstdint>
#include <locale.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CoreFoundation.h"

// Type identities.
enum : CFTypeID {
  kVelTypeString = 1,
  kVelTypeNumber,
  kVelTypeBoolean,
  kVelTypeDate,
  kVelTypeData,
  kVelTypeArray,
  kVelTypeDictionary,
  kVelTypeUID,
  kVelTypeURL,
  kVelTypeTimeZone,
  kVelTypeLocale,
  kVelTypeDateFormatter,
  kVelTypeNumberFormatter,
  kVelTypeError
};

struct VelCFObject {
  explicit VelCFObject(CFTypeID t) : typeID(t), refCount(1), immortal(false) {}
  virtual ~VelCFObject() = default;
  VelCFObject(const VelCFObject&) = delete;
  VelCFObject& operator=(const VelCFObject&) = delete;

  const CFTypeID typeID;
  std::atomic<long> refCount;
  bool immortal;  // constants: retain and release do nothing
};

struct VelCFCollectionCallBacks {
  bool cfTypes;  // hold a reference to each member and compare members by value
};

namespace velcf {

struct String : VelCFObject {
  String() : VelCFObject(kVelTypeString) {}
  std::u16string chars;
};

struct Number : VelCFObject {
  Number() : VelCFObject(kVelTypeNumber) {}
  enum Kind { kInteger, kBigUnsigned, kReal } kind = kInteger;
  int64_t i = 0;   // kInteger
  uint64_t u = 0;  // kBigUnsigned: a value above the signed 64-bit range
  double d = 0.0;  // kReal
};

struct BooleanObj : VelCFObject {
  explicit BooleanObj(bool v) : VelCFObject(kVelTypeBoolean), value(v) { immortal = true; }
  bool value;
};

struct Date : VelCFObject {
  Date() : VelCFObject(kVelTypeDate) {}
  CFAbsoluteTime at = 0.0;
};

struct Data : VelCFObject {
  Data() : VelCFObject(kVelTypeData) {}
  std::vector<UInt8> bytes;
};

struct Array : VelCFObject {
  Array() : VelCFObject(kVelTypeArray) {}
  ~Array() override;
  bool cfTypes = false;
  std::vector<const void*> values;
};

struct Dictionary : VelCFObject {
  Dictionary() : VelCFObject(kVelTypeDictionary) {}
  ~Dictionary() override;
  bool cfKeys = false;
  bool cfValues = false;
  std::vector<std::pair<const void*, const void*>> entries;
  std::unordered_multimap<CFHashCode, size_t> index;  // key hash -> position in entries

  // Position of an equal key, or -1.
  long find(const void* key) const;
};

struct UID : VelCFObject {
  UID() : VelCFObject(kVelTypeUID) {}
  uint32_t value = 0;
};

struct URL : VelCFObject {
  URL() : VelCFObject(kVelTypeURL) {}
  ~URL() override;
  CFStringRef text = nullptr;  // the URL's text, owned
};

struct TimeZone : VelCFObject {
  TimeZone() : VelCFObject(kVelTypeTimeZone) {}
};

struct Locale : VelCFObject {
  Locale() : VelCFObject(kVelTypeLocale) {}
};

struct DateFormatter : VelCFObject {
  DateFormatter() : VelCFObject(kVelTypeDateFormatter) {}
  ~DateFormatter() override;
  CFDateFormatterStyle dateStyle = kCFDateFormatterNoStyle;
  CFDateFormatterStyle timeStyle = kCFDateFormatterNoStyle;
  locale_t loc = (locale_t)0;
};

struct NumberFormatter : VelCFObject {
  NumberFormatter() : VelCFObject(kVelTypeNumberFormatter) {}
};

// Typed view of a handle, or null when the handle is null or of another kind.
template <class T>
const T* As(CFTypeRef ref, CFTypeID id) {
  const VelCFObject* o = static_cast<const VelCFObject*>(ref);
  if (o == nullptr || o->typeID != id) return nullptr;
  return static_cast<const T*>(o);
}

// Strict UTF-8 to UTF-16; false for ill-formed input (overlong forms, surrogates, values past
// U+10FFFF, truncated sequences).
bool Utf8ToUtf16(const char* bytes, size_t length, std::u16string& out);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& chars);

CFStringRef MakeString(std::u16string chars);
CFStringRef MakeStringFromUtf8(const std::string& text);  // null when ill-formed

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kUnixToAbsolute = 978307200.0;

}  // namespace velcf
