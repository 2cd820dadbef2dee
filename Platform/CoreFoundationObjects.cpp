// Reference counting, strings, numbers, booleans, dates, data, arrays, dictionaries and
// keyed-archive references of the platform object layer.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "CoreFoundation.h"
#include "CoreFoundationInternal.h"

using namespace velcf;

// ---- every object ----

CFTypeRef CFRetain(CFTypeRef obj) {
  const VelCFObject* o = static_cast<const VelCFObject*>(obj);
  if (o != nullptr && !o->immortal) const_cast<VelCFObject*>(o)->refCount.fetch_add(1);
  return obj;
}

void CFRelease(CFTypeRef obj) {
  const VelCFObject* o = static_cast<const VelCFObject*>(obj);
  if (o == nullptr || o->immortal) return;
  VelCFObject* m = const_cast<VelCFObject*>(o);
  if (m->refCount.fetch_sub(1) == 1) delete m;
}

CFIndex CFGetRetainCount(CFTypeRef obj) {
  const VelCFObject* o = static_cast<const VelCFObject*>(obj);
  if (o == nullptr) return 0;
  if (o->immortal) return std::numeric_limits<CFIndex>::max();
  return o->refCount.load();
}

CFTypeID CFGetTypeID(CFTypeRef obj) {
  const VelCFObject* o = static_cast<const VelCFObject*>(obj);
  return o == nullptr ? 0 : o->typeID;
}

namespace {

// Numbers compare by value across integers and reals.
int CompareNumbers(const Number* a, const Number* b, bool& comparable) {
  comparable = true;
  if (a->kind == Number::kReal || b->kind == Number::kReal) {
    long double x = a->kind == Number::kReal ? a->d : a->kind == Number::kInteger ? (long double)a->i : (long double)a->u;
    long double y = b->kind == Number::kReal ? b->d : b->kind == Number::kInteger ? (long double)b->i : (long double)b->u;
    if (std::isnan((double)x) || std::isnan((double)y)) {
      comparable = false;
      return 0;
    }
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a->kind != b->kind) return a->kind == Number::kBigUnsigned ? 1 : -1;
  if (a->kind == Number::kBigUnsigned) return a->u < b->u ? -1 : a->u > b->u ? 1 : 0;
  return a->i < b->i ? -1 : a->i > b->i ? 1 : 0;
}

}  // namespace

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  const VelCFObject* x = static_cast<const VelCFObject*>(a);
  const VelCFObject* y = static_cast<const VelCFObject*>(b);
  if (x->typeID != y->typeID) return false;
  switch (x->typeID) {
    case kVelTypeString:
      return static_cast<const String*>(x)->chars == static_cast<const String*>(y)->chars;
    case kVelTypeNumber: {
      bool comparable = false;
      int c = CompareNumbers(static_cast<const Number*>(x), static_cast<const Number*>(y), comparable);
      return comparable && c == 0;
    }
    case kVelTypeBoolean:
      return static_cast<const BooleanObj*>(x)->value == static_cast<const BooleanObj*>(y)->value;
    case kVelTypeDate:
      return static_cast<const Date*>(x)->at == static_cast<const Date*>(y)->at;
    case kVelTypeData:
      return static_cast<const Data*>(x)->bytes == static_cast<const Data*>(y)->bytes;
    case kVelTypeUID:
      return static_cast<const UID*>(x)->value == static_cast<const UID*>(y)->value;
    case kVelTypeURL:
      return CFEqual(static_cast<const URL*>(x)->text, static_cast<const URL*>(y)->text);
    case kVelTypeArray: {
      const Array* p = static_cast<const Array*>(x);
      const Array* q = static_cast<const Array*>(y);
      if (p->values.size() != q->values.size()) return false;
      for (size_t i = 0; i < p->values.size(); ++i) {
        bool eq = (p->cfTypes && q->cfTypes) ? CFEqual(p->values[i], q->values[i]) : p->values[i] == q->values[i];
        if (!eq) return false;
      }
      return true;
    }
    case kVelTypeDictionary: {
      const Dictionary* p = static_cast<const Dictionary*>(x);
      const Dictionary* q = static_cast<const Dictionary*>(y);
      if (p->entries.size() != q->entries.size()) return false;
      for (const auto& e : p->entries) {
        long pos = q->find(e.first);
        if (pos < 0) return false;
        const void* other = q->entries[(size_t)pos].second;
        bool eq = (p->cfValues && q->cfValues) ? CFEqual(e.second, other) : e.second == other;
        if (!eq) return false;
      }
      return true;
    }
    case kVelTypeTimeZone:
    case kVelTypeLocale:
      return true;  // there is one zone and one locale
    default:
      return false;
  }
}

CFHashCode CFHash(CFTypeRef obj) {
  const VelCFObject* o = static_cast<const VelCFObject*>(obj);
  if (o == nullptr) return 0;
  switch (o->typeID) {
    case kVelTypeString:
      return std::hash<std::u16string>()(static_cast<const String*>(o)->chars);
    case kVelTypeNumber: {
      // Equal numbers hash alike: a whole real hashes as the integer it equals.
      const Number* n = static_cast<const Number*>(o);
      if (n->kind == Number::kBigUnsigned) return std::hash<uint64_t>()(n->u);
      if (n->kind == Number::kInteger) return std::hash<int64_t>()(n->i);
      double d = n->d;
      if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18)
        return std::hash<int64_t>()((int64_t)d);
      if (std::isfinite(d) && std::trunc(d) == d && d > 0 && d < 1.8e19)
        return std::hash<uint64_t>()((uint64_t)d);
      return std::hash<double>()(d);
    }
    case kVelTypeBoolean:
      return static_cast<const BooleanObj*>(o)->value ? 1 : 0;
    case kVelTypeDate:
      return std::hash<double>()(static_cast<const Date*>(o)->at);
    case kVelTypeData: {
      const auto& b = static_cast<const Data*>(o)->bytes;
      return std::hash<std::string>()(std::string(b.begin(), b.end()));
    }
    case kVelTypeUID:
      return static_cast<const UID*>(o)->value;
    case kVelTypeURL:
      return CFHash(static_cast<const URL*>(o)->text);
    case kVelTypeArray:
      return static_cast<const Array*>(o)->values.size();
    case kVelTypeDictionary:
      return static_cast<const Dictionary*>(o)->entries.size();
    default:
      return o->typeID;
  }
}

void CFShow(CFTypeRef obj) {
  const VelCFObject* o = static_cast<const VelCFObject*>(obj);
  std::string text;
  if (o == nullptr) {
    text = "(null)";
  } else {
    switch (o->typeID) {
      case kVelTypeString:
        text = Utf16ToUtf8(static_cast<const String*>(o)->chars);
        break;
      case kVelTypeNumber: {
        const Number* n = static_cast<const Number*>(o);
        char buf[64];
        if (n->kind == Number::kReal) snprintf(buf, sizeof buf, "%.17g", n->d);
        else if (n->kind == Number::kInteger) snprintf(buf, sizeof buf, "%lld", (long long)n->i);
        else snprintf(buf, sizeof buf, "%llu", (unsigned long long)n->u);
        text = buf;
        break;
      }
      case kVelTypeBoolean:
        text = static_cast<const BooleanObj*>(o)->value ? "true" : "false";
        break;
      case kVelTypeURL:
        text = Utf16ToUtf8(static_cast<const String*>(static_cast<const URL*>(o)->text)->chars);
        break;
      case kVelTypeArray:
        text = "<array of " + std::to_string(static_cast<const Array*>(o)->values.size()) + ">";
        break;
      case kVelTypeDictionary:
        text = "<dictionary of " + std::to_string(static_cast<const Dictionary*>(o)->entries.size()) + ">";
        break;
      default:
        text = "<object of type " + std::to_string(o->typeID) + ">";
        break;
    }
  }
  fprintf(stderr, "%s\n", text.c_str());
}

// ---- text encodings ----

namespace velcf {

bool Utf8ToUtf16(const char* bytes, size_t length, std::u16string& out) {
  out.clear();
  out.reserve(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < length) {
    unsigned char c = p[i];
    uint32_t cp;
    size_t need;
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      need = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      need = 3;
    } else {
      return false;
    }
    if (i + need >= length) return false;  // truncated sequence
    for (size_t k = 1; k <= need; ++k) {
      unsigned char t = p[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back((char16_t)(0xD800 + (cp >> 10)));
      out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back((char16_t)cp);
    }
    i += need + 1;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string& chars) {
  std::string out;
  out.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    uint32_t cp = chars[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back((char)cp);
    } else if (cp < 0x800) {
      out.push_back((char)(0xC0 | (cp >> 6)));
      out.push_back((char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back((char)(0xE0 | (cp >> 12)));
      out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back((char)(0x80 | (cp & 0x3F)));
    } else {
      out.push_back((char)(0xF0 | (cp >> 18)));
      out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back((char)(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

CFStringRef MakeString(std::u16string chars) {
  String* s = new String();
  s->chars = std::move(chars);
  return s;
}

CFStringRef MakeStringFromUtf8(const std::string& text) {
  std::u16string chars;
  if (!Utf8ToUtf16(text.data(), text.size(), chars)) return nullptr;
  return MakeString(std::move(chars));
}

}  // namespace velcf

// ---- strings ----

CFTypeID CFStringGetTypeID(void) { return kVelTypeString; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
  const char* p = reinterpret_cast<const char*>(bytes);
  size_t n = (size_t)numBytes;
  std::u16string chars;
  if (encoding == kCFStringEncodingUTF8) {
    if (isExternalRepresentation && n >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      p += 3;
      n -= 3;
    }
    if (!Utf8ToUtf16(p, n, chars)) return nullptr;
  } else if (encoding == kCFStringEncodingASCII) {
    chars.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = (unsigned char)p[i];
      if (c > 0x7F) return nullptr;
      chars.push_back(c);
    }
  } else {
    return nullptr;
  }
  return MakeString(std::move(chars));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding) {
  if (cStr == nullptr) return nullptr;
  return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), (CFIndex)strlen(cStr),
                                 encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
  return MakeString(std::u16string(reinterpret_cast<const char16_t*>(chars), (size_t)numChars));
}

CFIndex CFStringGetLength(CFStringRef str) {
  const String* s = As<String>(str, kVelTypeString);
  return s == nullptr ? 0 : (CFIndex)s->chars.size();
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx) {
  const String* s = As<String>(str, kVelTypeString);
  if (s == nullptr || idx < 0 || (size_t)idx >= s->chars.size()) return 0;
  return s->chars[(size_t)idx];
}

CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen) {
  const String* s = As<String>(str, kVelTypeString);
  CFIndex used = 0;
  CFIndex converted = 0;
  bool ok = s != nullptr && range.location >= 0 && range.length >= 0 &&
            (size_t)(range.location + range.length) <= s->chars.size() &&
            (encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII);
  if (ok) {
    std::string bom;
    if (isExternalRepresentation && encoding == kCFStringEncodingUTF8) bom = "\xEF\xBB\xBF";
    auto emit = [&](const std::string& bytes) -> bool {
      if (buffer != nullptr && used + (CFIndex)bytes.size() > maxBufLen) return false;
      if (buffer != nullptr) memcpy(buffer + used, bytes.data(), bytes.size());
      used += (CFIndex)bytes.size();
      return true;
    };
    if (bom.empty() || emit(bom)) {
      const std::u16string& c = s->chars;
      size_t end = (size_t)(range.location + range.length);
      size_t i = (size_t)range.location;
      while (i < end) {
        size_t units = 1;
        std::string bytes;
        char16_t u = c[i];
        bool convertible;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < end && c[i + 1] >= 0xDC00 && c[i + 1] <= 0xDFFF) {
          units = 2;
          convertible = encoding == kCFStringEncodingUTF8;
          if (convertible) bytes = Utf16ToUtf8(c.substr(i, 2));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
          convertible = false;
        } else if (encoding == kCFStringEncodingASCII) {
          convertible = u < 0x80;
          if (convertible) bytes.assign(1, (char)u);
        } else {
          convertible = true;
          bytes = Utf16ToUtf8(std::u16string(1, u));
        }
        if (!convertible) {
          if (lossByte == 0) break;
          bytes.assign(1, (char)lossByte);
        }
        if (!emit(bytes)) break;
        i += units;
        converted += (CFIndex)units;
      }
    }
  }
  if (usedBufLen != nullptr) *usedBufLen = used;
  return converted;
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  const String* s = As<String>(str, kVelTypeString);
  if (s == nullptr || buffer == nullptr || bufferSize <= 0) return false;
  CFIndex len = (CFIndex)s->chars.size();
  CFIndex needed = 0;
  if (CFStringGetBytes(str, CFRangeMake(0, len), encoding, 0, false, nullptr, 0, &needed) != len) return false;
  if (needed + 1 > bufferSize) return false;
  CFStringGetBytes(str, CFRangeMake(0, len), encoding, 0, false, reinterpret_cast<UInt8*>(buffer), needed, nullptr);
  buffer[needed] = '\0';
  return true;
}

CFStringRef VelCFConstantString(const char* cStr) {
  static std::mutex lock;
  static std::unordered_map<std::string, String*>* table = new std::unordered_map<std::string, String*>();
  std::string key = cStr == nullptr ? std::string() : std::string(cStr);
  std::lock_guard<std::mutex> guard(lock);
  auto it = table->find(key);
  if (it != table->end()) return it->second;
  String* s = new String();
  if (!Utf8ToUtf16(key.data(), key.size(), s->chars)) s->chars.clear();
  s->immortal = true;
  (*table)[key] = s;
  return s;
}

// ---- numbers ----

CFTypeID CFNumberGetTypeID(void) { return kVelTypeNumber; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
  if (valuePtr == nullptr) return nullptr;
  Number* n = new Number();
  switch (theType) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
      n->i = *static_cast<const int8_t*>(valuePtr);
      break;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
      n->i = *static_cast<const int16_t*>(valuePtr);
      break;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
      n->i = *static_cast<const int32_t*>(valuePtr);
      break;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
      n->i = *static_cast<const int64_t*>(valuePtr);
      break;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
      n->i = *static_cast<const long*>(valuePtr);
      break;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
      n->kind = Number::kReal;
      n->d = *static_cast<const float*>(valuePtr);
      break;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
      n->kind = Number::kReal;
      n->d = *static_cast<const double*>(valuePtr);
      break;
    default:
      delete n;
      return nullptr;
  }
  return n;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  const Number* n = As<Number>(number, kVelTypeNumber);
  if (n == nullptr) return 0;
  return n->kind == Number::kReal ? kCFNumberFloat64Type : kCFNumberSInt64Type;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  const Number* n = As<Number>(number, kVelTypeNumber);
  return n != nullptr && n->kind == Number::kReal;
}

namespace {

// The number as a whole value in [lo, hi]; false when it is not whole or outside.
template <class T>
bool WholeIn(const Number* n, T& out) {
  const long double lo = (long double)std::numeric_limits<T>::min();
  const long double hi = (long double)std::numeric_limits<T>::max();
  switch (n->kind) {
    case Number::kInteger:
      if ((long double)n->i < lo || (long double)n->i > hi) return false;
      out = (T)n->i;
      return true;
    case Number::kBigUnsigned:
      return false;
    case Number::kReal:
    default: {
      double d = n->d;
      if (!std::isfinite(d) || std::trunc(d) != d || (long double)d < lo || (long double)d > hi) return false;
      out = (T)d;
      return true;
    }
  }
}

}  // namespace

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
  const Number* n = As<Number>(number, kVelTypeNumber);
  if (n == nullptr || valuePtr == nullptr) return false;
  double real = n->kind == Number::kReal ? n->d : n->kind == Number::kInteger ? (double)n->i : (double)n->u;
  switch (theType) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: {
      int8_t v = 0;
      bool ok = WholeIn(n, v);
      *static_cast<int8_t*>(valuePtr) = v;
      return ok;
    }
    case kCFNumberSInt16Type:
    case kCFNumberShortType: {
      int16_t v = 0;
      bool ok = WholeIn(n, v);
      *static_cast<int16_t*>(valuePtr) = v;
      return ok;
    }
    case kCFNumberSInt32Type:
    case kCFNumberIntType: {
      int32_t v = 0;
      bool ok = WholeIn(n, v);
      *static_cast<int32_t*>(valuePtr) = v;
      return ok;
    }
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType: {
      int64_t v = 0;
      bool ok = WholeIn(n, v);
      *static_cast<int64_t*>(valuePtr) = v;
      return ok;
    }
    case kCFNumberLongType:
    case kCFNumberCFIndexType: {
      long v = 0;
      bool ok = WholeIn(n, v);
      *static_cast<long*>(valuePtr) = v;
      return ok;
    }
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: {
      float f = (float)real;
      *static_cast<float*>(valuePtr) = f;
      return std::isnan(real) || (double)f == real;
    }
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
      *static_cast<double*>(valuePtr) = real;
      return n->kind == Number::kReal || (long double)real == (n->kind == Number::kInteger ? (long double)n->i : (long double)n->u);
    default:
      return false;
  }
}

// ---- booleans ----

static BooleanObj gTrue(true);
static BooleanObj gFalse(false);
const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFBooleanGetTypeID(void) { return kVelTypeBoolean; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  const BooleanObj* b = As<BooleanObj>(boolean, kVelTypeBoolean);
  return b != nullptr && b->value;
}

// ---- dates ----

CFTypeID CFDateGetTypeID(void) { return kVelTypeDate; }

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
  Date* d = new Date();
  d->at = at;
  return d;
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
  const Date* d = As<Date>(date, kVelTypeDate);
  return d == nullptr ? 0.0 : d->at;
}

// ---- data ----

CFTypeID CFDataGetTypeID(void) { return kVelTypeData; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
  Data* d = new Data();
  if (length > 0) d->bytes.assign(bytes, bytes + length);
  return d;
}

CFIndex CFDataGetLength(CFDataRef data) {
  const Data* d = As<Data>(data, kVelTypeData);
  return d == nullptr ? 0 : (CFIndex)d->bytes.size();
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
  const Data* d = As<Data>(data, kVelTypeData);
  return d == nullptr ? nullptr : d->bytes.data();
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
  const Data* d = As<Data>(data, kVelTypeData);
  if (d == nullptr || buffer == nullptr || range.location < 0 || range.length < 0 ||
      (size_t)(range.location + range.length) > d->bytes.size())
    return;
  if (range.length > 0) memcpy(buffer, d->bytes.data() + range.location, (size_t)range.length);
}

// ---- arrays ----

const VelCFCollectionCallBacks kCFTypeArrayCallBacks = {true};
const VelCFCollectionCallBacks kCFTypeDictionaryKeyCallBacks = {true};
const VelCFCollectionCallBacks kCFTypeDictionaryValueCallBacks = {true};

velcf::Array::~Array() {
  if (cfTypes)
    for (const void* v : values) CFRelease(v);
}

CFTypeID CFArrayGetTypeID(void) { return kVelTypeArray; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
  if (numValues < 0 || (values == nullptr && numValues > 0)) return nullptr;
  Array* a = new Array();
  a->cfTypes = callBacks != nullptr && callBacks->cfTypes;
  a->values.assign(values, values + numValues);
  if (a->cfTypes)
    for (const void* v : a->values) CFRetain(v);
  return a;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  const Array* a = As<Array>(array, kVelTypeArray);
  return a == nullptr ? 0 : (CFIndex)a->values.size();
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx) {
  const Array* a = As<Array>(array, kVelTypeArray);
  if (a == nullptr || idx < 0 || (size_t)idx >= a->values.size()) return nullptr;
  return a->values[(size_t)idx];
}

// ---- dictionaries ----

velcf::Dictionary::~Dictionary() {
  for (const auto& e : entries) {
    if (cfKeys) CFRelease(e.first);
    if (cfValues) CFRelease(e.second);
  }
}

long velcf::Dictionary::find(const void* key) const {
  CFHashCode h = cfKeys ? CFHash(key) : (CFHashCode)(uintptr_t)key;
  auto range = index.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    const void* k = entries[it->second].first;
    if (cfKeys ? (bool)CFEqual(k, key) : k == key) return (long)it->second;
  }
  return -1;
}

CFTypeID CFDictionaryGetTypeID(void) { return kVelTypeDictionary; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  if (capacity < 0) return nullptr;
  Dictionary* d = new Dictionary();
  d->cfKeys = keyCallBacks != nullptr && keyCallBacks->cfTypes;
  d->cfValues = valueCallBacks != nullptr && valueCallBacks->cfTypes;
  d->entries.reserve((size_t)capacity);
  return d;
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (dict == nullptr || dict->typeID != kVelTypeDictionary) return;
  Dictionary* d = static_cast<Dictionary*>(dict);
  if (d->cfValues) CFRetain(value);
  long pos = d->find(key);
  if (pos >= 0) {
    auto& e = d->entries[(size_t)pos];
    if (d->cfValues) CFRelease(e.second);
    e.second = value;
    return;
  }
  if (d->cfKeys) CFRetain(key);
  CFHashCode h = d->cfKeys ? CFHash(key) : (CFHashCode)(uintptr_t)key;
  d->index.emplace(h, d->entries.size());
  d->entries.emplace_back(key, value);
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  if (numValues < 0 || ((keys == nullptr || values == nullptr) && numValues > 0)) return nullptr;
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(alloc, numValues, keyCallBacks, valueCallBacks);
  for (CFIndex i = 0; i < numValues; ++i) CFDictionarySetValue(d, keys[i], values[i]);
  return d;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  const Dictionary* d = As<Dictionary>(dict, kVelTypeDictionary);
  return d == nullptr ? 0 : (CFIndex)d->entries.size();
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
  const Dictionary* d = As<Dictionary>(dict, kVelTypeDictionary);
  if (d == nullptr) return;
  for (size_t i = 0; i < d->entries.size(); ++i) {
    if (keys != nullptr) keys[i] = d->entries[i].first;
    if (values != nullptr) values[i] = d->entries[i].second;
  }
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
  const Dictionary* d = As<Dictionary>(dict, kVelTypeDictionary);
  if (d == nullptr) return false;
  long pos = d->find(key);
  if (pos < 0) return false;
  if (value != nullptr) *value = d->entries[(size_t)pos].second;
  return true;
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
  const void* v = nullptr;
  return CFDictionaryGetValueIfPresent(dict, key, &v) ? v : nullptr;
}

// ---- keyed-archive references ----

CFTypeID CFKeyedArchiverUIDGetTypeID(void) { return kVelTypeUID; }

CFKeyedArchiverUIDRef CFKeyedArchiverUIDCreate(CFAllocatorRef, uint32_t value) {
  UID* u = new UID();
  u->value = value;
  return u;
}

uint32_t CFKeyedArchiverUIDGetValue(CFKeyedArchiverUIDRef uid) {
  const UID* u = As<UID>(uid, kVelTypeUID);
  return u == nullptr ? 0 : u->value;
}
