// Property-list reading (XML and binary) and writing (XML and binary) of the platform object
// layer, carried by libplist: a parsed libplist tree is turned into our objects and back.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <plist/plist.h>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "CoreFoundationInternal.h"

using namespace velcf;

namespace {

// Frees a libplist tree when leaving a scope.
struct PlistHolder {
  plist_t node = nullptr;
  ~PlistHolder() {
    if (node != nullptr) plist_free(node);
  }
};

// The XML text libplist writes for one node (used to read what its accessors cannot tell).
std::string NodeXml(plist_t node) {
  PlistHolder copy;
  copy.node = plist_copy(node);
  if (copy.node == nullptr) return std::string();
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(copy.node, &xml, &length);
  if (xml == nullptr) return std::string();
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return text;
}

// libplist keeps integers as 64-bit patterns and marks values above the signed 64-bit range
// apart from negative ones only internally; its XML form tells the two apart.
bool IsNegativeInteger(plist_t node) {
  std::string xml = NodeXml(node);
  size_t open = xml.find("<integer>");
  return open != std::string::npos && xml.compare(open + 9, 1, "-") == 0;
}

// libplist's date accessor saturates at the limits of 32-bit seconds; the XML form holds the
// full date ("YYYY-MM-DDTHH:MM:SSZ").
bool DateFromXml(plist_t node, double& at) {
  std::string xml = NodeXml(node);
  size_t open = xml.find("<date>");
  if (open == std::string::npos) return false;
  struct tm tmv;
  memset(&tmv, 0, sizeof tmv);
  long long year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (sscanf(xml.c_str() + open + 6, "%lld-%d-%dT%d:%d:%dZ", &year, &month, &day, &hour, &minute, &second) != 6)
    return false;
  if (year < -100000 || year > 100000) return false;
  tmv.tm_year = (int)(year - 1900);
  tmv.tm_mon = month - 1;
  tmv.tm_mday = day;
  tmv.tm_hour = hour;
  tmv.tm_min = minute;
  tmv.tm_sec = second;
  at = (double)timegm(&tmv) - kUnixToAbsolute;
  return true;
}

bool FromNode(plist_t node, bool fromXml, CFTypeRef& out, std::string& why);

bool FromDict(plist_t node, bool fromXml, CFTypeRef& out, std::string& why) {
  uint32_t count = plist_dict_get_size(node);
  if (fromXml && count == 1) {
    // In the XML form an archive reference is written as the dictionary {"CF$UID": n}.
    plist_t ref = plist_dict_get_item(node, "CF$UID");
    if (ref != nullptr && plist_get_node_type(ref) == PLIST_UINT) {
      uint64_t v = 0;
      plist_get_uint_val(ref, &v);
      if (v <= UINT32_MAX) {
        out = CFKeyedArchiverUIDCreate(nullptr, (uint32_t)v);
        return true;
      }
    }
  }
  std::vector<const void*> keys, values;
  bool ok = true;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(node, &it);
  while (ok && it != nullptr) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, it, &key, &value);
    if (value == nullptr) {
      free(key);
      break;
    }
    CFStringRef k = key == nullptr ? nullptr : MakeStringFromUtf8(key);
    free(key);
    CFTypeRef v = nullptr;
    if (k == nullptr) {
      why = "a dictionary key is not valid UTF-8";
      ok = false;
    } else if (!FromNode(value, fromXml, v, why)) {
      CFRelease(k);
      ok = false;
    } else {
      keys.push_back(k);
      values.push_back(v);
    }
  }
  free(it);
  if (ok)
    out = CFDictionaryCreate(nullptr, keys.data(), values.data(), (CFIndex)keys.size(), &kCFTypeDictionaryKeyCallBacks,
                             &kCFTypeDictionaryValueCallBacks);
  for (const void* k : keys) CFRelease(k);
  for (const void* v : values) CFRelease(v);
  return ok && out != nullptr;
}

bool FromNode(plist_t node, bool fromXml, CFTypeRef& out, std::string& why) {
  out = nullptr;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      out = b ? kCFBooleanTrue : kCFBooleanFalse;
      return true;
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      Number* n = new Number();
      if (v > (uint64_t)INT64_MAX && !IsNegativeInteger(node)) {
        n->kind = Number::kBigUnsigned;
        n->u = v;
      } else {
        n->i = (int64_t)v;
      }
      out = n;
      return true;
    }
    case PLIST_REAL: {
      double d = 0.0;
      plist_get_real_val(node, &d);
      out = CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
      return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      out = MakeStringFromUtf8(s == nullptr ? "" : s);
      free(s);
      if (out == nullptr) why = "a string is not valid UTF-8";
      return out != nullptr;
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      out = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), bytes == nullptr ? 0 : (CFIndex)length);
      free(bytes);
      return out != nullptr;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      double at = (double)sec + (double)usec / 1.0e6;
      if ((sec == INT32_MIN || sec == INT32_MAX) && !DateFromXml(node, at)) {
        why = "a date cannot be read";
        return false;
      }
      out = CFDateCreate(nullptr, at);
      return true;
    }
    case PLIST_UID: {
      uint64_t v = 0;
      plist_get_uid_val(node, &v);
      if (v > UINT32_MAX) {
        why = "an archive reference is out of range";
        return false;
      }
      out = CFKeyedArchiverUIDCreate(nullptr, (uint32_t)v);
      return true;
    }
    case PLIST_ARRAY: {
      uint32_t count = plist_array_get_size(node);
      std::vector<const void*> values;
      values.reserve(count);
      bool ok = true;
      for (uint32_t i = 0; ok && i < count; ++i) {
        CFTypeRef v = nullptr;
        ok = FromNode(plist_array_get_item(node, i), fromXml, v, why);
        if (ok) values.push_back(v);
      }
      if (ok) out = CFArrayCreate(nullptr, values.data(), (CFIndex)values.size(), &kCFTypeArrayCallBacks);
      for (const void* v : values) CFRelease(v);
      return ok && out != nullptr;
    }
    case PLIST_DICT:
      return FromDict(node, fromXml, out, why);
    default:
      why = "an object of unknown type";
      return false;
  }
}

// A libplist node parsed from an XML snippet, for values its constructors cannot make.
plist_t NodeFromXml(const std::string& element) {
  std::string xml = "<plist version=\"1.0\">" + element + "</plist>";
  plist_t node = nullptr;
  plist_from_xml(xml.c_str(), (uint32_t)xml.size(), &node);
  return node;
}

plist_t ToNode(CFTypeRef obj) {
  const VelCFObject* o = static_cast<const VelCFObject*>(obj);
  if (o == nullptr) return nullptr;
  switch (o->typeID) {
    case kVelTypeString:
      return plist_new_string(Utf16ToUtf8(static_cast<const String*>(o)->chars).c_str());
    case kVelTypeNumber: {
      const Number* n = static_cast<const Number*>(o);
      if (n->kind == Number::kReal) return plist_new_real(n->d);
      if (n->kind == Number::kInteger) return plist_new_uint((uint64_t)n->i);
      char buf[64];
      snprintf(buf, sizeof buf, "<integer>%" PRIu64 "</integer>", n->u);
      return NodeFromXml(buf);
    }
    case kVelTypeBoolean:
      return plist_new_bool(static_cast<const BooleanObj*>(o)->value ? 1 : 0);
    case kVelTypeDate: {
      double at = static_cast<const Date*>(o)->at;
      if (!std::isfinite(at)) return nullptr;
      double whole = std::floor(at);
      if (whole > INT32_MIN && whole < INT32_MAX) {
        int32_t usec = (int32_t)std::lround((at - whole) * 1.0e6);
        if (usec >= 1000000) usec = 999999;
        return plist_new_date((int32_t)whole, usec);
      }
      if (std::fabs(whole) > 1.0e12) return nullptr;
      time_t t = (time_t)(whole + kUnixToAbsolute);
      struct tm tmv;
      if (gmtime_r(&t, &tmv) == nullptr) return nullptr;
      // The date form has four-digit years: a later or negative year would read back as another
      // date.
      if (tmv.tm_year < -1900 || tmv.tm_year > 9999 - 1900) return nullptr;
      char buf[96];
      snprintf(buf, sizeof buf, "<date>%04lld-%02d-%02dT%02d:%02d:%02dZ</date>", (long long)tmv.tm_year + 1900,
               tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
      return NodeFromXml(buf);
    }
    case kVelTypeData: {
      const auto& b = static_cast<const Data*>(o)->bytes;
      return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case kVelTypeUID:
      return plist_new_uid(static_cast<const UID*>(o)->value);
    case kVelTypeArray: {
      const Array* a = static_cast<const Array*>(o);
      if (!a->cfTypes && !a->values.empty()) return nullptr;
      plist_t node = plist_new_array();
      for (const void* v : a->values) {
        plist_t child = ToNode(v);
        if (child == nullptr) {
          plist_free(node);
          return nullptr;
        }
        plist_array_append_item(node, child);
      }
      return node;
    }
    case kVelTypeDictionary: {
      const Dictionary* d = static_cast<const Dictionary*>(o);
      if ((!d->cfKeys || !d->cfValues) && !d->entries.empty()) return nullptr;
      // Keys are written in sorted order, so a dictionary always gives the same text.
      std::vector<std::pair<const String*, const void*>> sorted;
      for (const auto& e : d->entries) {
        const String* k = As<String>(e.first, kVelTypeString);
        if (k == nullptr) return nullptr;
        sorted.emplace_back(k, e.second);
      }
      std::sort(sorted.begin(), sorted.end(),
                [](const std::pair<const String*, const void*>& a, const std::pair<const String*, const void*>& b) {
                  return a.first->chars < b.first->chars;
                });
      plist_t node = plist_new_dict();
      for (const auto& e : sorted) {
        plist_t child = ToNode(e.second);
        if (child == nullptr) {
          plist_free(node);
          return nullptr;
        }
        plist_dict_set_item(node, Utf16ToUtf8(e.first->chars).c_str(), child);
      }
      return node;
    }
    default:
      return nullptr;
  }
}

CFStringRef ParseError(const std::string& why) { return MakeStringFromUtf8("Property list parse error: " + why); }

// libplist aborts the whole process when it hands out a dictionary key that holds a zero
// character (its own consistency check); only a UTF-16 key of the binary format can carry one.
// Looks at the key of every dictionary object of a binary list ("bplist00") before libplist
// parses it, wherever in the bytes an object lies; each key string is read once, so the look is
// linear in the size of the list. Anything malformed is left to libplist to refuse.
bool BinaryKeyHoldsZero(const unsigned char* p, size_t n) {
  if (n < 8 + 32 || memcmp(p, "bplist00", 8) != 0) return false;
  auto be = [p](uint64_t at, unsigned size) {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; i++) v = v << 8 | p[at + i];
    return v;
  };
  const uint64_t trailer = n - 32;
  const unsigned offsetSize = p[trailer + 6], refSize = p[trailer + 7];
  const uint64_t count = be(trailer + 8, 8), table = be(trailer + 24, 8);
  if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || table < 8 || table >= trailer ||
      count > (trailer - table) / offsetSize)
    return false;
  auto objectAt = [&](uint64_t ref, uint64_t& at) {
    if (ref >= count) return false;
    at = be(table + ref * offsetSize, offsetSize);
    return at >= 8 && at < n;
  };
  // The element count of the object at `at` (its low nibble, or an integer object after it);
  // `at` moves to the object's content.
  auto length = [&](uint64_t& at, uint64_t& len) {
    const unsigned info = p[at++] & 0xF;
    if (info != 0xF) {
      len = info;
      return true;
    }
    if (at >= n || (p[at] & 0xF0) != 0x10 || (p[at] & 0xF) > 3) return false;
    const unsigned size = 1u << (p[at] & 0xF);
    if (++at + size > n) return false;
    len = be(at, size);
    at += size;
    return true;
  };
  std::vector<bool> seen(count, false);
  for (uint64_t i = 0; i < count; i++) {
    uint64_t at = 0, entries = 0;
    if (!objectAt(i, at) || (p[at] & 0xF0) != 0xD0 || !length(at, entries) ||
        entries > (n - at) / refSize)
      continue;
    for (uint64_t k = 0; k < entries; k++) {
      const uint64_t ref = be(at + k * refSize, refSize);
      uint64_t key = 0, chars = 0;
      if (!objectAt(ref, key) || seen[ref]) continue;
      seen[ref] = true;
      // An ASCII key is measured up to its first zero byte, so it ends there; a UTF-16 one keeps
      // its length.
      if ((p[key] >> 4) != 6 || !length(key, chars) || chars > (n - key) / 2) continue;
      for (uint64_t c = 0; c < chars; c++)
        if (p[key + 2 * c] == 0 && p[key + 2 * c + 1] == 0) return true;
    }
  }
  return false;
}

}  // namespace

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef* errorString) {
  if (errorString != nullptr) *errorString = nullptr;
  const Data* data = As<Data>(xmlData, kVelTypeData);
  std::string why;
  CFTypeRef result = nullptr;
  if (data == nullptr || data->bytes.empty()) {
    why = "no data";
  } else if (data->bytes.size() > UINT32_MAX) {
    why = "the data is too large";
  } else if (BinaryKeyHoldsZero(data->bytes.data(), data->bytes.size())) {
    why = "a dictionary key holds a zero character";
  } else {
    const char* p = reinterpret_cast<const char*>(data->bytes.data());
    size_t n = data->bytes.size();
    bool binary = n >= 8 && memcmp(p, "bplist00", 8) == 0;
    if (!binary && n >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      p += 3;
      n -= 3;
    }
    PlistHolder root;
    if (binary) plist_from_bin(p, (uint32_t)n, &root.node);
    else if (n > 0) plist_from_xml(p, (uint32_t)n, &root.node);
    if (root.node == nullptr) why = binary ? "malformed binary property list" : "not a property list";
    else if (!FromNode(root.node, !binary, result, why)) result = nullptr;
  }
  if (result == nullptr && errorString != nullptr) *errorString = ParseError(why);
  return result;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags options, CFErrorRef* error) {
  if (error != nullptr) *error = nullptr;
  if (options != 0 || (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0))
    return nullptr;
  PlistHolder root;
  root.node = ToNode(propertyList);
  if (root.node == nullptr) return nullptr;
  char* bytes = nullptr;
  uint32_t length = 0;
  CFDataRef result = nullptr;
  if (format == kCFPropertyListXMLFormat_v1_0) {
    plist_to_xml(root.node, &bytes, &length);
    if (bytes != nullptr) {
      result = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), (CFIndex)length);
      plist_to_xml_free(bytes);
    }
  } else {
    plist_to_bin(root.node, &bytes, &length);
    if (bytes != nullptr) {
      result = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), (CFIndex)length);
      plist_to_bin_free(bytes);
    }
  }
  return result;
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef propertyList) {
  return CFPropertyListCreateData(alloc, propertyList, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
}
