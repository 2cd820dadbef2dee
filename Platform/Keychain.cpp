// Stand-in for the keychain services: internet-password items kept in a property list of the
// user's Library/Keychains folder.
#include "Keychain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "CFHeld.h"
#include "CoreFoundationInternal.h"
#include "UserDomain.h"

namespace {

const char kKeychainFile[] = "/Library/Keychains/login.keychain.plist";

// Type identities of the two objects of this layer, apart from those of the object layer.
const CFTypeID kVelTypeKeychainSearch = kVelTypeError + 100;
const CFTypeID kVelTypeKeychainItem = kVelTypeError + 101;

// One item: its record (a dictionary as stored) and the keychain file it came from.
struct KeychainItem : VelCFObject {
  KeychainItem() : VelCFObject(kVelTypeKeychainItem) {}
  ~KeychainItem() override { CFRelease(record); }
  CFDictionaryRef record = nullptr;  // owned
  std::string keychain;
};

struct KeychainSearch : VelCFObject {
  KeychainSearch() : VelCFObject(kVelTypeKeychainSearch) {}
  ~KeychainSearch() override {
    for (const void* r : records) CFRelease(r);
  }
  std::vector<const void*> records;  // owned
  size_t next = 0;
  std::string keychain;
};

std::string KeychainPath() {
  std::string home = velplatform::UserHomeFolder();
  return home.empty() ? std::string() : home + kKeychainFile;
}

// The item array of a keychain list (borrowed), or null when the list is not a keychain.
CFArrayRef ItemsOf(CFTypeRef list) {
  if (list == nullptr || CFGetTypeID(list) != CFDictionaryGetTypeID()) return nullptr;
  CFTypeRef items = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), CFSTR("InternetPasswords"));
  if (items == nullptr) {
    static CFArrayRef empty = CFArrayCreate(kCFAllocatorDefault, nullptr, 0, &kCFTypeArrayCallBacks);
    return empty;
  }
  return CFGetTypeID(items) == CFArrayGetTypeID() ? static_cast<CFArrayRef>(items) : nullptr;
}

// A string field of a record as UTF-8 bytes; empty when missing.
std::string TextField(CFDictionaryRef record, const char* key) {
  CFTypeRef value = CFDictionaryGetValue(record, VelCFConstantString(key));
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return std::string();
  CFStringRef str = static_cast<CFStringRef>(value);
  CFIndex length = CFStringGetLength(str);
  CFIndex needed = 0;
  CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false, nullptr, 0, &needed);
  std::vector<UInt8> bytes((size_t)needed + 1);
  CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false, bytes.data(), needed, &needed);
  return std::string(reinterpret_cast<const char*>(bytes.data()), (size_t)needed);
}

// The bytes of one attribute of a record; false for an unknown tag.
bool AttributeBytes(CFDictionaryRef record, SecKeychainAttrType tag, std::string& out) {
  out.clear();
  switch (tag) {
    case kSecServerItemAttr:
      out = TextField(record, "Server");
      return true;
    case kSecAccountItemAttr:
      out = TextField(record, "Account");
      return true;
    case kSecProtocolItemAttr: {
      std::string text = TextField(record, "Protocol");
      if (text.empty()) return true;
      text.resize(4, ' ');
      UInt32 code = VEL_FOUR_CHAR(text[0], text[1], text[2], text[3]);
      out.assign(reinterpret_cast<const char*>(&code), sizeof code);
      return true;
    }
    case kSecModDateItemAttr: {
      CFTypeRef date = CFDictionaryGetValue(record, CFSTR("Modified"));
      if (date == nullptr || CFGetTypeID(date) != CFDateGetTypeID()) return true;
      double seconds = std::floor(CFDateGetAbsoluteTime(static_cast<CFDateRef>(date)) + velcf::kUnixToAbsolute);
      time_t t = (time_t)seconds;
      struct tm fields;
      char text[32];
      if (gmtime_r(&t, &fields) == nullptr || strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &fields) == 0) return true;
      out.assign(text, strlen(text) + 1);  // the NUL is part of the attribute
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

OSStatus SecKeychainSearchCreateFromAttributes(CFTypeRef keychainOrArray, SecItemClass itemClass,
                                               const SecKeychainAttributeList* attrList,
                                               SecKeychainSearchRef* searchRef) {
  if (searchRef == nullptr || keychainOrArray != nullptr || (attrList != nullptr && attrList->count != 0))
    return errSecParam;
  std::string path = KeychainPath();
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return errSecNoDefaultKeychain;
  CFHeld list(velplatform::ReadPropertyListFile(path));
  CFArrayRef items = ItemsOf(list.ref);
  if (items == nullptr) return errSecInvalidKeychain;

  KeychainSearch* search = new KeychainSearch();
  search->keychain = path;
  if (itemClass == kSecInternetPasswordItemClass) {
    for (CFIndex i = 0; i < CFArrayGetCount(items); ++i) {
      CFTypeRef record = CFArrayGetValueAtIndex(items, i);
      if (record != nullptr && CFGetTypeID(record) == CFDictionaryGetTypeID()) search->records.push_back(CFRetain(record));
    }
  }
  *searchRef = search;
  return errSecSuccess;
}

OSStatus SecKeychainSearchCopyNext(SecKeychainSearchRef searchRef, SecKeychainItemRef* itemRef) {
  const KeychainSearch* s = velcf::As<KeychainSearch>(searchRef, kVelTypeKeychainSearch);
  if (s == nullptr || itemRef == nullptr) return errSecParam;
  KeychainSearch* search = const_cast<KeychainSearch*>(s);
  if (search->next >= search->records.size()) return errSecItemNotFound;
  KeychainItem* item = new KeychainItem();
  item->record = static_cast<CFDictionaryRef>(CFRetain(search->records[search->next++]));
  item->keychain = search->keychain;
  *itemRef = item;
  return errSecSuccess;
}

OSStatus SecKeychainItemCopyAttributesAndData(SecKeychainItemRef itemRef, SecKeychainAttributeInfo* info,
                                              SecItemClass* itemClass, SecKeychainAttributeList** attrList,
                                              UInt32* length, void** outData) {
  const KeychainItem* item = velcf::As<KeychainItem>(itemRef, kVelTypeKeychainItem);
  if (item == nullptr || (attrList != nullptr && info == nullptr)) return errSecParam;
  if (info != nullptr && info->count > 0 && info->tag == nullptr) return errSecParam;

  if (attrList != nullptr) {
    std::vector<std::string> values(info->count);
    for (UInt32 i = 0; i < info->count; ++i) {
      if (!AttributeBytes(item->record, info->tag[i], values[i])) return errSecNoSuchAttr;
    }
    SecKeychainAttributeList* list = static_cast<SecKeychainAttributeList*>(calloc(1, sizeof *list));
    list->count = info->count;
    list->attr = static_cast<SecKeychainAttribute*>(calloc(info->count > 0 ? info->count : 1, sizeof(SecKeychainAttribute)));
    for (UInt32 i = 0; i < info->count; ++i) {
      list->attr[i].tag = info->tag[i];
      list->attr[i].length = (UInt32)values[i].size();
      if (!values[i].empty()) {
        list->attr[i].data = malloc(values[i].size());
        memcpy(list->attr[i].data, values[i].data(), values[i].size());
      }
    }
    *attrList = list;
  }
  if (itemClass != nullptr) *itemClass = kSecInternetPasswordItemClass;
  if (length != nullptr) *length = 0;
  if (outData != nullptr) *outData = nullptr;
  return errSecSuccess;
}

OSStatus SecKeychainItemFreeAttributesAndData(SecKeychainAttributeList* attrList, void* data) {
  if (attrList != nullptr) {
    for (UInt32 i = 0; i < attrList->count; ++i) free(attrList->attr[i].data);
    free(attrList->attr);
    free(attrList);
  }
  free(data);
  return errSecSuccess;
}

OSStatus SecKeychainItemDelete(SecKeychainItemRef itemRef) {
  const KeychainItem* item = velcf::As<KeychainItem>(itemRef, kVelTypeKeychainItem);
  if (item == nullptr) return errSecParam;
  CFHeld list(velplatform::ReadPropertyListFile(item->keychain));
  CFArrayRef items = ItemsOf(list.ref);
  if (items == nullptr) return errSecItemNotFound;

  std::vector<const void*> kept;
  bool removed = false;
  for (CFIndex i = 0; i < CFArrayGetCount(items); ++i) {
    const void* record = CFArrayGetValueAtIndex(items, i);
    if (!removed && CFEqual(record, item->record)) {
      removed = true;
      continue;
    }
    kept.push_back(record);
  }
  if (!removed) return errSecItemNotFound;

  // The keychain with the item array replaced, every other entry kept.
  CFDictionaryRef root = static_cast<CFDictionaryRef>(list.ref);
  CFIndex count = CFDictionaryGetCount(root);
  std::vector<const void*> keys((size_t)count), values((size_t)count);
  CFDictionaryGetKeysAndValues(root, keys.data(), values.data());
  CFHeld array(CFArrayCreate(kCFAllocatorDefault, kept.data(), (CFIndex)kept.size(), &kCFTypeArrayCallBacks));
  for (CFIndex i = 0; i < count; ++i) {
    if (CFEqual(keys[(size_t)i], CFSTR("InternetPasswords"))) values[(size_t)i] = array.ref;
  }
  CFHeld updated(CFDictionaryCreate(kCFAllocatorDefault, keys.data(), values.data(), count,
                                    &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  if (updated.ref == nullptr || velplatform::WritePropertyListFile(item->keychain, updated.ref) != 0) return errSecIO;
  return errSecSuccess;
}
