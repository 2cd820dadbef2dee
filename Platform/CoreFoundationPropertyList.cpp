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

// Limits of a document read. A deeper nesting would run the recursive steps that follow
// (libplist freeing its tree, releasing the objects, the framework's value trees) off the stack
// of a worker thread, which may be 512 KiB; far more values or bytes than the document's size
// explains come only from an object reused at many places, which libplist copies at each. The
// values and bytes are bounded so that the costliest tree within them (a date, which is read
// back through its XML form, reused at every leaf of a tree of shared arrays) converts in a
// fraction of a second; the property lists read hold hundreds of values.
constexpr size_t kMaxNesting = 2048;                     // containers inside one another
constexpr uint64_t kMaxValues = 32768;                   // values of the whole tree, keys included
constexpr uint64_t kMaxTextBytes = uint64_t(8) << 20;   // bytes of all strings, keys and data

const char* const kTooDeep = "the property list is nested too deeply";
const char* const kTooLarge = "the property list holds too many values";
const char* const kTooMuchText = "the property list holds too many bytes of strings and data";

// ---- checks made before libplist reads a document ----

// Whether the elements of XML text nest no deeper than `limit`, reading the text as libplist's
// XML reader does: comments end at "-->", CDATA sections at "]]>", processing instructions at the
// next "?>" outside double quotes, a document type at the next ">" (or "]>" after an internal
// subset) outside double quotes, and a tag at the next ">" outside double quotes. Every element
// counts, so the result bounds libplist's nesting of arrays and dictionaries from above.
bool XmlNestingWithin(const char* p, size_t n, size_t limit) {
  // Position of the first of `chars` at or after `from` (double-quoted runs skipped when
  // `quotes`), or n.
  auto findChar = [p, n](size_t from, const char* chars, bool quotes) {
    for (size_t i = from; i < n; ++i) {
      if (quotes && p[i] == '"') {
        const void* close = memchr(p + i + 1, '"', n - i - 1);
        if (close == nullptr) return n;
        i = (size_t)(static_cast<const char*>(close) - p);
        continue;
      }
      if (p[i] != '\0' && strchr(chars, p[i]) != nullptr) return i;
    }
    return n;
  };
  // Position just after the first `text` at or after `from`, or n.
  auto skipPast = [p, n](size_t from, const char* text, bool quotes) {
    size_t len = strlen(text);
    for (size_t i = from; i + len <= n; ++i) {
      if (quotes && p[i] == '"') {
        const void* close = memchr(p + i + 1, '"', n - i - 1);
        if (close == nullptr) return n;
        i = (size_t)(static_cast<const char*>(close) - p);
        continue;
      }
      if (memcmp(p + i, text, len) == 0) return i + len;
    }
    return n;
  };
  auto startsWith = [p, n](size_t at, const char* text) {
    size_t len = strlen(text);
    return at + len <= n && memcmp(p + at, text, len) == 0;
  };
  size_t depth = 0;
  size_t i = 0;
  while (i < n) {
    const void* lt = memchr(p + i, '<', n - i);
    if (lt == nullptr) break;
    i = (size_t)(static_cast<const char*>(lt) - p) + 1;
    if (i >= n) break;
    if (p[i] == '?') {
      i = skipPast(i, "?>", true);
    } else if (startsWith(i, "!--")) {
      i = skipPast(i + 3, "-->", false);
    } else if (startsWith(i, "![CDATA[")) {
      i = skipPast(i + 8, "]]>", false);
    } else if (startsWith(i, "!DOCTYPE")) {
      size_t j = findChar(i + 8, "[>", true);
      i = j < n && p[j] == '[' ? skipPast(j, "]>", true) : j + 1;
    } else if (p[i] == '!') {
      // libplist refuses any other declaration: the document ends here.
      break;
    } else {
      bool closing = p[i] == '/';
      size_t j = findChar(i, " \r\n\t<>", false);
      if (j < n && p[j] != '>') j = findChar(j, "<>", true);
      if (j >= n || p[j] != '>') break;  // a tag without its ">" ends the document
      bool empty = p[j - 1] == '/';
      i = j + 1;
      if (closing) {
        if (depth > 0) --depth;
      } else if (!empty && ++depth > limit) {
        return false;
      }
    }
  }
  return true;
}

// Big-endian unsigned number of `size` bytes (1 to 8).
uint64_t ReadBig(const uint8_t* p, size_t size) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

// Checks the object graph of a binary property list before libplist reads it: every object
// reachable from the top one, counted as often as it is referred to (libplist copies an object
// at each reference), must stay within kMaxValues values, kMaxTextBytes bytes of strings and
// data and kMaxNesting levels, and the graph must hold no cycle. Objects are visited once each,
// so the check takes time in proportion to the document. False (with `why`) when refused.
bool BinaryShapeWithin(const uint8_t* p, size_t n, std::string& why) {
  why = "malformed binary property list";
  if (n < 8 + 32) return false;
  const uint8_t* trailer = p + n - 32;
  const size_t offsetSize = trailer[6];
  const size_t refSize = trailer[7];
  const uint64_t count = ReadBig(trailer + 8, 8);
  const uint64_t top = ReadBig(trailer + 16, 8);
  const uint64_t table = ReadBig(trailer + 24, 8);
  const size_t end = n - 32;
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
      table < 8 || table > end || count > (end - table) / offsetSize)
    return false;
  // Writers store each object once and refer to all of them: more objects than values allowed
  // cannot make an acceptable tree (and would only make the bookkeeping below large).
  if (count > kMaxValues) {
    why = kTooLarge;
    return false;
  }

  // A length that follows a marker whose low four bits are all set: an integer object.
  auto readLength = [p, end](size_t& at, uint64_t& length) {
    if (at >= end || (p[at] & 0xF0) != 0x10) return false;
    size_t size = size_t(1) << (p[at] & 0x0F);
    if (size > 8 || at + 1 + size > end) return false;
    length = ReadBig(p + at + 1, size);
    at += 1 + size;
    return true;
  };
  struct Shape {
    uint64_t values = 0, bytes = 0;
    size_t depth = 0;
  };
  // Per object: 0 not seen, 1 on the path being walked, 2 done (shape known).
  std::vector<uint8_t> state((size_t)count, 0);
  std::vector<Shape> shapes((size_t)count);
  struct Step {
    uint64_t object;
    size_t refs;           // position of the first reference
    uint64_t children;     // references to follow (keys and values of a dictionary)
    uint64_t next;         // next reference to follow
    Shape sum;
  };
  std::vector<Step> path;
  auto add = [](uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; };

  // Starts an object: a leaf's shape is known at once, a container goes on the path.
  auto enter = [&](uint64_t object) {
    uint64_t offset = ReadBig(p + table + object * offsetSize, offsetSize);
    if (offset < 8 || offset >= table) return false;
    size_t at = (size_t)offset;
    uint8_t marker = p[at];
    uint8_t kind = marker >> 4;
    uint64_t length = marker & 0x0F;
    ++at;
    if (kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD) {
      if (length == 0x0F && !readLength(at, length)) return false;
    }
    state[(size_t)object] = 1;
    if (kind == 0xA || kind == 0xC || kind == 0xD) {
      uint64_t children = kind == 0xD ? 2 * length : length;
      if (length > (end - at) / refSize / (kind == 0xD ? 2 : 1)) return false;
      if (path.size() >= kMaxNesting) {
        why = kTooDeep;
        return false;
      }
      Step step{object, at, children, 0, Shape()};
      step.sum.values = 1;
      path.push_back(step);
      return true;
    }
    Shape& shape = shapes[(size_t)object];
    shape.values = 1;
    shape.bytes = kind == 0x6 ? 2 * length : (kind == 0x4 || kind == 0x5) ? length : 0;
    state[(size_t)object] = 2;
    return true;
  };

  // Adds a walked child's shape to the container being walked; false past a limit.
  auto addToParent = [&](const Shape& child) {
    Step& parent = path.back();
    parent.sum.values = add(parent.sum.values, child.values);
    parent.sum.bytes = add(parent.sum.bytes, child.bytes);
    parent.sum.depth = std::max(parent.sum.depth, child.depth);
    if (parent.sum.values > kMaxValues || parent.sum.bytes > kMaxTextBytes) {
      why = parent.sum.values > kMaxValues ? kTooLarge : kTooMuchText;
      return false;
    }
    return true;
  };

  if (!enter(top)) return false;
  while (!path.empty()) {
    Step& step = path.back();
    if (step.next < step.children) {
      uint64_t child = ReadBig(p + step.refs + step.next * refSize, refSize);
      ++step.next;
      if (child >= count || state[(size_t)child] == 1) return false;  // out of range, or a cycle
      if (state[(size_t)child] == 0) {
        if (!enter(child)) return false;
        if (state[(size_t)child] == 1) continue;  // a container: walked first
      }
      if (!addToParent(shapes[(size_t)child])) return false;
      continue;
    }
    // Every reference followed: the container's shape is known.
    Shape done = step.sum;
    done.depth += 1;
    uint64_t object = step.object;
    shapes[(size_t)object] = done;
    state[(size_t)object] = 2;
    path.pop_back();
    if (!path.empty() && !addToParent(done)) return false;
  }
  const Shape& whole = shapes[(size_t)top];
  if (whole.values > kMaxValues || whole.bytes > kMaxTextBytes) {
    why = whole.values > kMaxValues ? kTooLarge : kTooMuchText;
    return false;
  }
  why.clear();
  return true;
}

// ---- libplist's tree into objects ----

// The object of a node that holds no other node (an archive reference written as a dictionary
// included); `bytes` grows by the size of a string or data block.
bool LeafFromNode(plist_t node, CFTypeRef& out, std::string& why, uint64_t& bytes) {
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
    case PLIST_STRING: {
      // Read with its length: a string may hold a zero byte, which stays a character of it.
      uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      bytes += length;
      out = MakeStringFromUtf8(s == nullptr ? std::string() : std::string(s, (size_t)length));
      if (out == nullptr) why = "a string is not valid UTF-8";
      return out != nullptr;
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* data = plist_get_data_ptr(node, &length);
      bytes += length;
      out = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(data), data == nullptr ? 0 : (CFIndex)length);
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
    case PLIST_DICT: {
      // In the XML form an archive reference is written as the dictionary {"CF$UID": n}.
      uint64_t v = 0;
      plist_get_uint_val(plist_dict_get_item(node, "CF$UID"), &v);
      out = CFKeyedArchiverUIDCreate(nullptr, (uint32_t)v);
      return true;
    }
    case PLIST_KEY:
      why = "a key stands where a value belongs";
      return false;
    default:
      why = "an object of unknown type";
      return false;
  }
}

// Whether an XML dictionary is an archive reference {"CF$UID": n}.
bool IsXmlArchiveReference(plist_t node) {
  if (plist_dict_get_size(node) != 1) return false;
  plist_t ref = plist_dict_get_item(node, "CF$UID");
  if (ref == nullptr || plist_get_node_type(ref) != PLIST_UINT) return false;
  uint64_t v = 0;
  plist_get_uint_val(ref, &v);
  return v <= UINT32_MAX;
}

// Turns a libplist tree into objects without recursion: one entry per open array or dictionary
// holds the objects made for it so far. Refuses more than kMaxNesting levels, kMaxValues values
// and kMaxTextBytes bytes.
bool TreeFromNode(plist_t root, bool fromXml, CFTypeRef& out, std::string& why) {
  struct Level {
    plist_t node;
    bool dict;
    uint32_t count;  // elements of an array
    uint32_t next;   // next element of an array
    plist_dict_iter it;
    std::vector<const void*> keys, values;
  };
  std::vector<Level> open;
  uint64_t values = 0, bytes = 0;
  CFTypeRef result = nullptr;
  auto releaseAll = [&open]() {
    for (Level& level : open) {
      for (const void* k : level.keys) CFRelease(k);
      for (const void* v : level.values) CFRelease(v);
      free(level.it);
    }
    open.clear();
  };
  auto place = [&](CFTypeRef object) {
    if (open.empty()) result = object;
    else open.back().values.push_back(object);
  };

  out = nullptr;
  plist_t node = root;
  for (;;) {
    // Convert `node`: a leaf at once, an array or a dictionary is opened.
    if (++values > kMaxValues || bytes > kMaxTextBytes) {
      why = values > kMaxValues ? kTooLarge : kTooMuchText;
      releaseAll();
      return false;
    }
    plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY || (type == PLIST_DICT && !(fromXml && IsXmlArchiveReference(node)))) {
      if (open.size() >= kMaxNesting) {
        why = kTooDeep;
        releaseAll();
        return false;
      }
      Level level{node, type == PLIST_DICT, 0, 0, nullptr, {}, {}};
      if (level.dict) plist_dict_new_iter(node, &level.it);
      else level.count = plist_array_get_size(node);
      open.push_back(std::move(level));
    } else {
      CFTypeRef leaf = nullptr;
      if (!LeafFromNode(node, leaf, why, bytes)) {
        releaseAll();
        return false;
      }
      place(leaf);
    }
    // Find the next node to convert, closing every container that is complete.
    node = nullptr;
    while (node == nullptr && !open.empty()) {
      Level& level = open.back();
      if (!level.dict && level.next < level.count) {
        node = plist_array_get_item(level.node, level.next++);
        if (node == nullptr) {
          why = "an array element is missing";
          releaseAll();
          return false;
        }
        break;
      }
      if (level.dict && level.it != nullptr) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(level.node, level.it, &key, &value);
        if (value != nullptr) {
          // Keys come back as C strings: a key ends at a zero byte.
          CFStringRef k = key == nullptr ? nullptr : MakeStringFromUtf8(key);
          bytes += key == nullptr ? 0 : strlen(key);
          free(key);
          if (k == nullptr) {
            why = "a dictionary key is not valid UTF-8";
            releaseAll();
            return false;
          }
          level.keys.push_back(k);
          ++values;
          node = value;
          break;
        }
        free(key);
      }
      // The container is complete.
      CFTypeRef made = nullptr;
      if (level.dict)
        made = CFDictionaryCreate(nullptr, level.keys.data(), level.values.data(), (CFIndex)level.keys.size(),
                                  &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
      else
        made = CFArrayCreate(nullptr, level.values.data(), (CFIndex)level.values.size(), &kCFTypeArrayCallBacks);
      for (const void* k : level.keys) CFRelease(k);
      for (const void* v : level.values) CFRelease(v);
      free(level.it);
      open.pop_back();
      if (made == nullptr) {
        why = "a collection cannot be made";
        releaseAll();
        return false;
      }
      place(made);
    }
    if (node == nullptr) break;
  }
  if (bytes > kMaxTextBytes) {
    why = kTooMuchText;
    if (result != nullptr) CFRelease(result);
    return false;
  }
  out = result;
  return out != nullptr;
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
    if (binary) {
      if (BinaryShapeWithin(reinterpret_cast<const uint8_t*>(p), n, why)) plist_from_bin(p, (uint32_t)n, &root.node);
    } else if (!XmlNestingWithin(p, n, kMaxNesting + 2)) {  // <plist> around the tree, a value inside
      why = kTooDeep;
    } else if (n > 0) {
      plist_from_xml(p, (uint32_t)n, &root.node);
    }
    if (root.node == nullptr) {
      if (why.empty()) why = binary ? "malformed binary property list" : "not a property list";
    } else if (!TreeFromNode(root.node, !binary, result, why)) {
      result = nullptr;
    }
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
