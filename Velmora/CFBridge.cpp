// Conversions between property-list objects and typeProperty trees, times, and base64 decoding.
#include "CFBridge.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <utility>
#include <climits>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "LogUtils.h"
#include "StringUtils.h"

namespace Pelux {

namespace {

const std::wstring kTagString = L"\\s";
const std::wstring kTagReal = L"\\d";
const std::wstring kTagBool = L"\\b";
const std::wstring kTrue = L"\\b1";
const std::wstring kFalse = L"\\b0";
// Lookup value of a byte outside the base64 alphabet.
constexpr unsigned char kBase64Other = 65;

// Debug lines of the collection steps; the text is passed as an argument, never as the format.
void LogDebug(const std::wstring& text) { CLogUtils::getInstance()->Log(L"%ls", 3, text.c_str()); }

// Releases the objects made for a collection that is being written.
void ReleaseAll(const std::vector<CFTypeRef>& objects) {
  for (CFTypeRef o : objects) CFRelease(o);
}

}  // namespace

// ---- reading ----

namespace {

// Deepest nesting of arrays and dictionaries a tree read may have. Reading keeps its own list of
// open levels, but freeing, copying and printing the tree recurse, and a worker thread may have
// no more than 512 KiB of stack.
constexpr size_t kMaxTreeNesting = 2048;

// Sets `out` from an object that is neither an array nor a dictionary.
int32_t ConvertLeaf(typeProperty& out, CFTypeRef object, CFTypeID type) {
  if (type == CFDataGetTypeID()) {
    typeByteStream bytes;
    if (ConvertCFDataToTypeByteStream(bytes, static_cast<CFDataRef>(object)) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out.setVal(bytes);
  } else if (type == CFNumberGetTypeID()) {
    if (ConvertCFNumberToTypeProperty(out, static_cast<CFNumberRef>(object)) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  } else if (type == CFStringGetTypeID()) {
    std::wstring text;
    if (ConvertCFStringToTypeCharStr(text, static_cast<CFStringRef>(object)) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out.setVal(text);
  } else if (type == CFBooleanGetTypeID()) {
    std::wstring text;
    if (ConvertCFBooleanToBoolean(text, static_cast<CFBooleanRef>(object)) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out.setVal(text);
  } else if (type == CFDateGetTypeID()) {
    typeTime time;
    if (ConvertCFDateToTypeTime(time, static_cast<CFDateRef>(object)) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out.setVal(time);
  } else {
    // Keyed-archive references and every other kind have no value form.
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(PRC_OK);
}

// An array or dictionary being read: its elements are converted straight into their places in
// `vec` or `map`, which is moved into `target` once complete.
struct OpenLevel {
  typeProperty* target;
  bool dict;
  CFIndex count;
  CFIndex next;
  CFArrayRef array;
  std::vector<const void*> keys, values;  // of a dictionary
  typePropertyVec vec;
  typePropertyMap map;
};

// Sets `target` from `object`, opening a level for an array or a dictionary; -1 on failure or
// when the tree would nest deeper than kMaxTreeNesting.
int32_t StartValue(std::deque<OpenLevel>& open, typeProperty& target, CFTypeRef object) {
  if (object == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFTypeID type = CFGetTypeID(object);
  if (type != CFArrayGetTypeID() && type != CFDictionaryGetTypeID()) return ConvertLeaf(target, object, type);
  if (open.size() >= kMaxTreeNesting) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  open.emplace_back();
  OpenLevel& level = open.back();
  level.target = &target;
  level.dict = type == CFDictionaryGetTypeID();
  level.next = 0;
  level.array = nullptr;
  if (level.dict) {
    CFDictionaryRef dict = static_cast<CFDictionaryRef>(object);
    level.count = CFDictionaryGetCount(dict);
    level.keys.resize((size_t)level.count);
    level.values.resize((size_t)level.count);
    CFDictionaryGetKeysAndValues(dict, level.keys.data(), level.values.data());
  } else {
    level.array = static_cast<CFArrayRef>(object);
    level.count = CFArrayGetCount(level.array);
    // Reserved whole: elements being filled never move.
    level.vec.reserve((size_t)level.count);
  }
  return PELUX_FUNNEL(PRC_OK);
}

// Converts a whole tree with a list of open levels in place of recursion, so the stack does not
// grow with the depth, and builds each level in place, so the time grows with the size of the
// tree only. `out` is written only when everything converted.
int32_t ConvertTree(typeProperty& out, CFTypeRef object) {
  std::deque<OpenLevel> open;  // a deque: open levels never move while deeper ones are added
  if (StartValue(open, out, object) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  while (!open.empty()) {
    OpenLevel& level = open.back();
    if (level.next == level.count) {
      if (level.dict) level.target->setVal(std::move(level.map));
      else level.target->setVal(std::move(level.vec));
      open.pop_back();
      continue;
    }
    CFIndex i = level.next++;
    typeProperty* slot = nullptr;
    CFTypeRef child = nullptr;
    if (level.dict) {
      std::wstring key;
      if (CFGetTypeID(level.keys[(size_t)i]) != CFStringGetTypeID() ||
          ConvertCFStringToTypeCharStr(key, static_cast<CFStringRef>(level.keys[(size_t)i])) < 0)
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
      LogDebug(L"Key: " + key);
      slot = &level.map[key];
      child = level.values[(size_t)i];
    } else {
      LogDebug(L"Index: " + CStringUtils::I32ToStr((int32_t)i));
      level.vec.emplace_back();
      slot = &level.vec.back();
      child = CFArrayGetValueAtIndex(level.array, i);
    }
    if (StartValue(open, *slot, child) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(PRC_OK);
}

}  // namespace

int32_t ConvertCFTypeToTypeProperty(typeProperty& out, CFTypeRef object) {
  if (ConvertTree(out, object) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertCFArrayToTypePropertyVec(typePropertyVec& out, CFArrayRef array) {
  if (CFGetTypeID(array) != CFArrayGetTypeID()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out.clear();
  CFIndex count = CFArrayGetCount(array);
  out.reserve((size_t)count);
  for (CFIndex i = 0; i < count; ++i) {
    LogDebug(L"Index: " + CStringUtils::I32ToStr((int32_t)i));
    out.emplace_back();
    if (ConvertTree(out.back(), CFArrayGetValueAtIndex(array, i)) < 0) {
      out.pop_back();
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
  }
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertCFDictionaryToTypePropertyMap(typePropertyMap& out, CFDictionaryRef dict) {
  if (CFGetTypeID(dict) != CFDictionaryGetTypeID()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFIndex count = CFDictionaryGetCount(dict);
  std::vector<const void*> keys((size_t)count), values((size_t)count);
  CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
  out.clear();
  for (CFIndex i = 0; i < count; ++i) {
    std::wstring key;
    if (CFGetTypeID(keys[(size_t)i]) != CFStringGetTypeID() ||
        ConvertCFStringToTypeCharStr(key, static_cast<CFStringRef>(keys[(size_t)i])) < 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    LogDebug(L"Key: " + key);
    // Converted in place; a failing entry that was not there before is taken out again.
    bool added = out.find(key) == out.end();
    if (ConvertTree(out[key], values[(size_t)i]) < 0) {
      if (added) out.erase(key);
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
  }
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertCFStringToTypeCharStr(std::wstring& out, CFStringRef str) {
  if (CFGetTypeID(str) != CFStringGetTypeID()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFIndex length = CFStringGetLength(str);
  if (length == 0) {
    out = kTagString;
    return PELUX_FUNNEL(PRC_OK);
  }
  CFRange all = CFRangeMake(0, length);
  CFIndex needed = 0;
  if (CFStringGetBytes(str, all, kCFStringEncodingUTF8, '?', false, nullptr, length * 4, &needed) == 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::vector<char> buffer((size_t)needed + 1, '\0');
  CFIndex converted = CFStringGetBytes(str, all, kCFStringEncodingUTF8, '?', false,
                                       reinterpret_cast<UInt8*>(buffer.data()), needed, nullptr);
  out = kTagString + CStringUtils::StringToWString(std::string(buffer.data()));
  if (converted < length) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertCFBooleanToBoolean(std::wstring& out, CFBooleanRef value) {
  if (value == kCFBooleanTrue) {
    out = kTrue;
  } else if (value == kCFBooleanFalse) {
    out = kFalse;
  } else {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertCFNumberToTypeProperty(typeProperty& out, CFNumberRef number) {
  if (CFGetTypeID(number) != CFNumberGetTypeID()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (CFNumberIsFloatType(number)) {
    double value = 0.0;
    if (!CFNumberGetValue(number, kCFNumberFloat64Type, &value)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    // "%lf" writes every digit of the integer part: up to 309 digits, a sign, the point and six
    // decimals for the largest doubles, so the buffer holds any value whole.
    char digits[400];
    int length = snprintf(digits, sizeof digits, "%lf", value);
    if (length < 0 || (size_t)length >= sizeof digits) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out.setVal(kTagReal + std::wstring(digits, digits + length));
    return PELUX_FUNNEL(PRC_OK);
  }
  int32_t value = 0;
  if (!CFNumberGetValue(number, kCFNumberSInt32Type, &value)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out.setVal((int)value);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertCFDataToTypeByteStream(typeByteStream& out, CFDataRef data) {
  if (CFGetTypeID(data) != CFDataGetTypeID()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFIndex length = CFDataGetLength(data);
  // The byte stream counts in 32 bits; a larger block would be cut.
  if (length > INT32_MAX) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = typeByteStream(CFDataGetBytePtr(data), (int32_t)length);
  return PELUX_FUNNEL(PRC_OK);
}

// ---- writing ----

namespace {

// Deepest nesting of arrays and dictionaries a written tree may have. The objects made are turned
// into text by libplist's XML writer, which recurses with close to 300 bytes of stack a level:
// the 2048 levels a read allows would take about 600 KB, more than the 512 KiB of a worker
// thread, while 1024 take half of it.
constexpr size_t kMaxWriteNesting = 1024;

// Makes the object for a value that is neither a vector nor a map.
int32_t MakeLeaf(const typeProperty& value, CFTypeRef& out) {
  CFTypeRef made = nullptr;
  int32_t rc = PRC_ERR_GENERAL;
  switch (value.getType()) {
    case 1: {
      int v = 0;
      if (value.getVal(v) >= 0) {
        CFNumberRef n = nullptr;
        rc = ConvertTypeI32ToCFNumber(v, n);
        made = n;
      }
      break;
    }
    case 2: {
      typeTime time;
      if (value.getVal(time) >= 0) {
        CFDateRef d = nullptr;
        rc = ConvertTypeTimeToCFDate(time, d);
        made = d;
      }
      break;
    }
    case 3: {
      std::wstring text;
      if (value.getVal(text) < 0 || text.size() < 2) break;
      std::wstring tag = text.substr(0, 2);
      if (tag == kTagString) {
        CFStringRef s = nullptr;
        rc = ConvertTypeCharStrToCFString(text, s);
        made = s;
      } else if (tag == kTagBool) {
        CFBooleanRef b = nullptr;
        rc = ConvertBooleanToCFBoolean(text, b);
        made = b;
      } else if (tag == kTagReal) {
        std::wstring copy = text;
        CFNumberRef n = nullptr;
        rc = ConvertDoubleToCFNumber(copy, n);
        made = n;
      }
      // Any other tag ("\i", "\n", none) has no property-list form and is refused.
      break;
    }
    case 4: {
      typeByteStream bytes;
      if (value.getVal(bytes) >= 0) {
        CFDataRef d = nullptr;
        rc = ConvertTypeByteStreamToCFData(bytes, d);
        made = d;
      }
      break;
    }
    default:
      // An empty value has no property-list form and is refused.
      break;
  }
  if (rc < 0 || made == nullptr) {
    CFRelease(made);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  out = made;
  return PELUX_FUNNEL(PRC_OK);
}

// A vector or map being written, read in place: the objects of its elements (and, for a map,
// of its keys) made so far.
struct WriteLevel {
  const typePropertyVec* vec;
  const typePropertyMap* map;
  typePropertyVec::const_iterator nextElement;
  typePropertyMap::const_iterator nextEntry;
  std::vector<CFTypeRef> keys, values;
};

void ReleaseLevels(const std::vector<WriteLevel>& open) {
  for (const WriteLevel& level : open) {
    ReleaseAll(level.keys);
    ReleaseAll(level.values);
  }
}

// Opens a level for `vec` or `map`; -1 when the tree would nest deeper than kMaxWriteNesting.
int32_t OpenWriteLevel(std::vector<WriteLevel>& open, const typePropertyVec* vec, const typePropertyMap* map) {
  if (open.size() >= kMaxWriteNesting) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  open.emplace_back();
  WriteLevel& level = open.back();
  level.vec = vec;
  level.map = map;
  if (vec != nullptr) {
    level.nextElement = vec->begin();
    level.values.reserve(vec->size());
  } else {
    level.nextEntry = map->begin();
    level.keys.reserve(map->size());
    level.values.reserve(map->size());
  }
  return PELUX_FUNNEL(PRC_OK);
}

// Makes the array or dictionary of a complete level.
int32_t CloseWriteLevel(WriteLevel& level, CFTypeRef& out) {
  if (level.vec != nullptr) {
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, level.values.data(), (CFIndex)level.values.size(),
                                     &kCFTypeArrayCallBacks);
    if (array == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out = array;
    return PELUX_FUNNEL(PRC_OK);
  }
  CFDictionaryRef dict = CFDictionaryCreate(kCFAllocatorDefault, level.keys.data(), level.values.data(),
                                            (CFIndex)level.keys.size(), &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  if (dict == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // Two map keys that differ only in their first two characters (or after a NUL) would name one
  // dictionary entry, and one of the values would be lost.
  if ((size_t)CFDictionaryGetCount(dict) != level.map->size()) {
    CFRelease(dict);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  out = dict;
  return PELUX_FUNNEL(PRC_OK);
}

// Makes the object for a vector or a map and everything in it, with a list of open levels in
// place of recursion, so the stack does not grow with the depth, and reading every level in
// place, so the time grows with the size of the tree only. Every object made is released again
// when any part fails.
int32_t BuildCollection(const typePropertyVec* vec, const typePropertyMap* map, CFTypeRef& out) {
  std::vector<WriteLevel> open;
  if (OpenWriteLevel(open, vec, map) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (;;) {
    WriteLevel& level = open.back();
    bool done = level.vec != nullptr ? level.nextElement == level.vec->end() : level.nextEntry == level.map->end();
    if (done) {
      CFTypeRef made = nullptr;
      int32_t rc = CloseWriteLevel(level, made);
      ReleaseAll(level.keys);
      ReleaseAll(level.values);
      open.pop_back();
      if (rc < 0) {
        ReleaseLevels(open);
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
      }
      if (open.empty()) {
        out = made;
        return PELUX_FUNNEL(PRC_OK);
      }
      open.back().values.push_back(made);
      continue;
    }
    const typeProperty* child = nullptr;
    if (level.vec != nullptr) {
      child = &*level.nextElement++;
    } else {
      const auto& entry = *level.nextEntry++;
      CFStringRef key = nullptr;
      if (entry.first.size() < 2 || ConvertTypeCharStrToCFString(entry.first, key) < 0) {
        ReleaseLevels(open);
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
      }
      level.keys.push_back(key);
      child = &entry.second;
    }
    const typePropertyVec* childVec = child->vecElements();
    const typePropertyMap* childMap = child->mapEntries();
    if (childVec != nullptr || childMap != nullptr) {
      // `level` may move here; it is looked up again on the next round.
      if (OpenWriteLevel(open, childVec, childMap) < 0) {
        ReleaseLevels(open);
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
      }
      continue;
    }
    CFTypeRef made = nullptr;
    if (MakeLeaf(*child, made) < 0) {
      ReleaseLevels(open);
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    level.values.push_back(made);
  }
}

}  // namespace

int32_t ConvertTypePropertyToCFType(const typeProperty& value, CFTypeRef& out) {
  const typePropertyVec* vec = value.vecElements();
  const typePropertyMap* map = value.mapEntries();
  if (vec == nullptr && map == nullptr) {
    if (MakeLeaf(value, out) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    return PELUX_FUNNEL(PRC_OK);
  }
  if (BuildCollection(vec, map, out) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertTypePropertyVecToCFArray(const typePropertyVec& vec, CFArrayRef& out) {
  CFTypeRef made = nullptr;
  if (BuildCollection(&vec, nullptr, made) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = static_cast<CFArrayRef>(made);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertTypePropertyMapToCFDictionary(const typePropertyMap& map, CFDictionaryRef& out) {
  CFTypeRef made = nullptr;
  if (BuildCollection(nullptr, &map, made) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = static_cast<CFDictionaryRef>(made);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertTypeCharStrToCFString(const std::wstring& text, CFStringRef& out) {
  if (text.size() < 2) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::string narrow = CStringUtils::WStringToString(text.substr(2));
  CFStringRef str = CFStringCreateWithCString(kCFAllocatorDefault, narrow.c_str(), kCFStringEncodingUTF8);
  if (str == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = str;
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertBooleanToCFBoolean(const std::wstring& text, CFBooleanRef& out) {
  if (text == kFalse) {
    out = kCFBooleanFalse;
  } else if (text == kTrue) {
    out = kCFBooleanTrue;
  } else {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertTypeI32ToCFNumber(int32_t value, CFNumberRef& out) {
  CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
  if (n == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = n;
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertDoubleToCFNumber(std::wstring& text, CFNumberRef& out) {
  text.erase(0, 2);
  double value = wcstod(text.c_str(), nullptr);
  CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
  if (n == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = n;
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertTypeByteStreamToCFData(const typeByteStream& bytes, CFDataRef& out) {
  CFDataRef d = CFDataCreate(kCFAllocatorDefault, bytes.getConstPtr(), bytes.getSize() > 0 ? bytes.getSize() : 0);
  if (d == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = d;
  return PELUX_FUNNEL(PRC_OK);
}

// ---- times ----

int32_t CF_CFAbsoluteTimeToTypeTime(CFAbsoluteTime at, typeTime& out) {
  CFTimeZoneRef zone = CFTimeZoneCopySystem();
  CFGregorianDate date = CFAbsoluteTimeGetGregorianDate(at, zone);
  CFRelease(zone);
  out.setYear(date.year);
  out.setMonth(date.month);
  out.setDay(date.day);
  out.setHours(date.hour);
  out.setMinutes(date.minute);
  out.setSeconds((int)date.second);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CF_TypeTimeToCFAbsoluteTime(CFAbsoluteTime& out, const typeTime& time) {
  CFGregorianDate date;
  date.year = (SInt32)time.getYear();
  date.month = (SInt8)time.getMonth();
  date.day = (SInt8)time.getDay();
  date.hour = (SInt8)time.getHours();
  date.minute = (SInt8)time.getMinutes();
  date.second = (double)time.getSeconds();
  CFTimeZoneRef zone = CFTimeZoneCopySystem();
  out = CFGregorianDateGetAbsoluteTime(date, zone);
  CFRelease(zone);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertCFDateToTypeTime(typeTime& out, CFDateRef date) {
  // Anything but a date would read as the reference date itself.
  if (CFGetTypeID(date) != CFDateGetTypeID()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A time keeps its year in 16 bits, and a property list writes four-digit years: a date
  // outside the years 1 to 9999 (or one the calendar cannot give, which comes back as month 0)
  // would read, or be written back, as another date.
  CFTimeZoneRef zone = CFTimeZoneCopySystem();
  const CFGregorianDate calendar = CFAbsoluteTimeGetGregorianDate(CFDateGetAbsoluteTime(date), zone);
  CFRelease(zone);
  if (calendar.month < 1 || calendar.year < 1 || calendar.year > 9999)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CF_CFAbsoluteTimeToTypeTime(CFDateGetAbsoluteTime(date), out);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ConvertTypeTimeToCFDate(const typeTime& time, CFDateRef& out) {
  CFAbsoluteTime at = 0.0;
  CF_TypeTimeToCFAbsoluteTime(at, time);
  CFDateRef d = CFDateCreate(kCFAllocatorDefault, at);
  if (d == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = d;
  return PELUX_FUNNEL(PRC_OK);
}

// ---- other ----

int32_t CF_CFStringToWString(const CFStringRef& str, std::wstring& out) {
  if (str == nullptr) return PRC_ERR_INVALIDARGS;
  char buffer[512];
  if (!CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingASCII)) return PRC_ERR_NATIVEAPI;
  out = CStringUtils::StringToWString(std::string(buffer));
  return PRC_OK;
}

const unsigned char base64DecodeLookup[256] = {
    // 0x00 - 0x2F: only '+' (0x2B) and '/' (0x2F) belong to the alphabet
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 62, 65, 65, 65, 63,
    // '0' - '9'
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 65, 65, 65, 65, 65, 65,
    // 'A' - 'Z'
    65, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 65, 65, 65, 65, 65,
    // 'a' - 'z'
    65, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 65, 65, 65, 65, 65,
    // 0x80 - 0xFF
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
    65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
};

unsigned char* NewBase64Decode(const char* input, size_t length, size_t* outputLength) {
  if (outputLength != nullptr) *outputLength = 0;
  if (length == (size_t)-1) length = input == nullptr ? 0 : strlen(input);
  if (input == nullptr) length = 0;
  // Computed without overflow for any length.
  size_t capacity = (length / 4 + (length % 4 != 0 ? 1 : 0)) * 3;
  unsigned char* out = static_cast<unsigned char*>(malloc(capacity));
  if (out == nullptr && capacity > 0) return nullptr;
  size_t written = 0;
  unsigned char group[4];
  size_t have = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char value = base64DecodeLookup[static_cast<unsigned char>(input[i])];
    if (value == kBase64Other) continue;
    group[have++] = value;
    if (have == 4) {
      out[written++] = (unsigned char)((group[0] << 2) | (group[1] >> 4));
      out[written++] = (unsigned char)(((group[1] << 4) & 0xFF) | (group[2] >> 2));
      out[written++] = (unsigned char)(((group[2] << 6) & 0xFF) | group[3]);
      have = 0;
    }
  }
  // A last group of k values (1 to 3) fills k - 1 bytes completely.
  if (have >= 2) out[written++] = (unsigned char)((group[0] << 2) | (group[1] >> 4));
  if (have >= 3) out[written++] = (unsigned char)(((group[1] << 4) & 0xFF) | (group[2] >> 2));
  if (outputLength != nullptr) *outputLength = written;
  return out;
}

}  // namespace Pelux

// ---- CAppleUtils ----

int32_t CAppleUtils::CF_GetTypeTimeFromAbsoluteTime(const std::wstring& text, typeTime& out) {
  CF_CFAbsoluteTimeToTypeTime(wcstod(text.c_str(), nullptr), out);
  return PELUX_FUNNEL(PRC_OK);
}
