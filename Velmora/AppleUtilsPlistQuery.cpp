// Property-list value queries of CAppleUtils: one top-level value as text, and one value found
// by a path of dictionary keys.
#include <cstring>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "CFBridge.h"
#include "CFHeld.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "PlistFiles.h"
#include "Property.h"
#include "StringUtils.h"

namespace {

// The path and the key are handled as C strings of at most this many bytes.
const size_t kMaxArgumentBytes = 511;

// The UTF-8 text of a string up to its first NUL character; empty when it cannot be written
// as UTF-8.
std::string StringText(CFStringRef str) {
  if (str == nullptr) return std::string();
  CFIndex length = CFStringGetLength(str);
  CFIndex needed = 0;
  if (CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &needed) != length)
    return std::string();
  std::vector<char> buffer((size_t)needed + 1, '\0');
  if (!CFStringGetCString(str, buffer.data(), (CFIndex)buffer.size(), kCFStringEncodingUTF8)) return std::string();
  return std::string(buffer.data());
}

// The text of a top-level value; false for a type that has no text form.
bool ValueText(CFTypeRef value, std::string& text) {
  CFTypeID type = CFGetTypeID(value);
  if (type == CFStringGetTypeID()) {
    text = StringText(static_cast<CFStringRef>(value));
    return true;
  }
  if (type == CFBooleanGetTypeID()) {
    text = CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "1" : "0";
    return true;
  }
  if (type == CFDateGetTypeID()) {
    CFHeld locale(CFLocaleCopyCurrent());
    CFHeld formatter(CFDateFormatterCreate(kCFAllocatorDefault, static_cast<CFLocaleRef>(locale.ref),
                                           kCFDateFormatterShortStyle, kCFDateFormatterNoStyle));
    CFHeld formatted(formatter.ref == nullptr
                         ? nullptr
                         : CFDateFormatterCreateStringWithDate(kCFAllocatorDefault,
                                                               static_cast<CFDateFormatterRef>(formatter.ref),
                                                               static_cast<CFDateRef>(value)));
    text = StringText(static_cast<CFStringRef>(formatted.ref));
    return true;
  }
  if (type == CFNumberGetTypeID()) {
    CFHeld locale(CFLocaleCopyCurrent());
    CFHeld formatter(CFNumberFormatterCreate(kCFAllocatorDefault, static_cast<CFLocaleRef>(locale.ref),
                                             kCFNumberFormatterNoStyle));
    CFHeld formatted(formatter.ref == nullptr
                         ? nullptr
                         : CFNumberFormatterCreateStringWithNumber(kCFAllocatorDefault,
                                                                   static_cast<CFNumberFormatterRef>(formatter.ref),
                                                                   static_cast<CFNumberRef>(value)));
    text = StringText(static_cast<CFStringRef>(formatted.ref));
    return true;
  }
  return false;
}

}  // namespace

int32_t CAppleUtils::CF_GetPListInfo(const std::wstring& path, const std::wstring& key, std::wstring& value,
                                     LinkPolicy links) {
  std::string narrowPath = CStringUtils::WStringToString(path);
  std::string narrowKey = CStringUtils::WStringToString(key);
  if (narrowPath.size() > kMaxArgumentBytes || narrowKey.size() > kMaxArgumentBytes) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  CFPropertyListRef list = nullptr;
  if (CF_CreatePropertyListFromFileName(narrowPath, list, links) < 0 || list == nullptr)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFHeld root(list);
  if (CFGetTypeID(list) != CFDictionaryGetTypeID()) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  CFHeld keyString(CFStringCreateWithCString(kCFAllocatorDefault, narrowKey.c_str(), kCFStringEncodingASCII));
  const void* found = nullptr;
  if (keyString.ref == nullptr ||
      !CFDictionaryGetValueIfPresent(static_cast<CFDictionaryRef>(list), keyString.ref, &found) || found == nullptr)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::string text;
  if (!ValueText(found, text)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  value = CStringUtils::StringToWString(text);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CAppleUtils::GetValueFromPlistByDirectPath(const typeProperty* in, typeProperty* out) {
  if (in == nullptr || out == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  std::wstring file, keyPath, type;
  int32_t rc = in->getMapVal(std::wstring(L"PLIST_PATH_FILE"), file);
  if (rc == PRC_OK) rc = in->getMapVal(std::wstring(L"PLIST_PATH_KEY"), keyPath);
  if (rc == PRC_OK) rc = in->getMapVal(std::wstring(L"PLIST_TYPE_KEY"), type);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);

  int32_t readable = 0;
  rc = CFileUtils::GetPermissions(file, &readable, nullptr, nullptr);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);
  if (readable == 0) return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);

  // A product's list: a link planted at its name would hand over a file only root may read.
  typeProperty node;
  rc = ReadPlistFileToTypePropertyTree(file, node, LinkPolicy::NoFollow);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);

  std::vector<std::wstring> keys = CStringUtils::Separate(keyPath, L"|");
  if (keys.empty()) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);  // no value is named
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    typeProperty child;
    rc = node.getMapVal(L"\\s" + keys[i], child);
    if (rc != PRC_OK) return PELUX_FUNNEL(rc);
    node = child;
  }

  const std::wstring last = L"\\s" + keys.back();
  if (type == L"INTEGER") {
    int number = 0;
    rc = node.getMapVal(last, number);
    if (rc != PRC_OK) return PELUX_FUNNEL(rc);
    out->setVal(number);
    return PELUX_FUNNEL(PRC_OK);
  }
  if (type == L"STRING" || type == L"BOOLEAN" || type == L"FLOAT") {
    std::wstring tagged;
    rc = node.getMapVal(last, tagged);
    if (rc != PRC_OK) return PELUX_FUNNEL(rc);
    out->setVal(tagged.size() > 2 ? tagged.substr(2) : std::wstring());
    return PELUX_FUNNEL(PRC_OK);
  }
  return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
}
