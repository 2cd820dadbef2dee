// Stand-in for the I/O Kit registry: the platform expert's serial number and the Ethernet
// interfaces with their controllers' addresses, read from /sys/class.
#include "IOKit.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CFHeld.h"
#include "SystemFiles.h"

namespace {

const char kSerialFile[] = "/sys/class/dmi/id/product_serial";
const char kNetFolder[] = "/sys/class/net";
const char kPlatformExpertClass[] = "IOPlatformExpertDevice";
const char kEthernetInterfaceClass[] = "IOEthernetInterface";

}  // namespace

struct VelIOObject {
  enum Kind { kPlatformExpert, kEthernetInterface, kEthernetController, kIterator };
  explicit VelIOObject(Kind k) : kind(k) {}
  Kind kind;
  std::string interfaceName;  // an interface and its controller: the entry of /sys/class/net
  bool primary = false;       // an interface: the first Ethernet interface
  std::vector<VelIOObject*> services;  // an iterator: the services not yet handed out
  size_t next = 0;
};

const mach_port_t kIOMasterPortDefault = 0;

namespace {

// The Ethernet interfaces, in name order: `type` 1 and a `device` entry.
std::vector<std::string> EthernetInterfaces() {
  std::vector<std::string> names;
  DIR* dir = opendir(kNetFolder);
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string folder = std::string(kNetFolder) + "/" + name;
    std::string type;
    uint64_t typeNumber = 0;
    struct stat st;
    if (!velplatform::ReadSystemFile(folder + "/type", type, 64) ||
        !velplatform::ParseDecimal(type, typeNumber) || typeNumber != 1 ||
        lstat((folder + "/device").c_str(), &st) != 0)
      continue;
    names.push_back(name);
  }
  closedir(dir);
  // Byte order, whatever the caller's locale.
  std::sort(names.begin(), names.end());
  return names;
}

// Six bytes from "00:1c:42:aa:bb:cc" (one line feed may follow).
bool ParseHardwareAddress(const std::string& text, UInt8 bytes[6]) {
  std::string::size_type size = text.size();
  if (size > 0 && text[size - 1] == '\n') --size;
  if (size != 17) return false;
  for (int i = 0; i < 6; ++i) {
    UInt8 value = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[static_cast<size_t>(i * 3 + k)];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      value = static_cast<UInt8>(value * 16 + digit);
    }
    if (i < 5 && text[static_cast<size_t>(i * 3 + 2)] != ':') return false;
    bytes[i] = value;
  }
  return true;
}

CFTypeRef SerialNumber() {
  std::string text;
  if (!velplatform::ReadSystemFile(kSerialFile, text, 4096)) return nullptr;
  text = velplatform::TrimTrailingSpace(text);
  if (text.empty()) return nullptr;
  // Null (no property) when a byte lies outside 7-bit ASCII.
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                 static_cast<CFIndex>(text.size()), kCFStringEncodingASCII, false);
}

CFTypeRef HardwareAddress(const std::string& interfaceName) {
  std::string text;
  UInt8 bytes[6];
  if (!velplatform::ReadSystemFile(std::string(kNetFolder) + "/" + interfaceName + "/address",
                                   text, 64) ||
      !ParseHardwareAddress(text, bytes))
    return nullptr;
  return CFDataCreate(kCFAllocatorDefault, bytes, 6);
}

bool KeyIs(CFStringRef key, const char* name) {
  return key != nullptr && CFEqual(key, VelCFConstantString(name));
}

// Every property of `matching`'s "IOPropertyMatch" is a property of the service, with an equal value.
bool PropertiesMatch(io_service_t service, CFDictionaryRef matching) {
  const void* wanted = nullptr;
  if (!CFDictionaryGetValueIfPresent(matching, CFSTR("IOPropertyMatch"), &wanted)) return true;
  if (CFGetTypeID(wanted) != CFDictionaryGetTypeID()) return false;
  const CFDictionaryRef properties = static_cast<CFDictionaryRef>(wanted);
  const CFIndex count = CFDictionaryGetCount(properties);
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(properties, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    if (CFGetTypeID(keys[i]) != CFStringGetTypeID()) return false;
    CFHeld have(IORegistryEntryCreateCFProperty(service, static_cast<CFStringRef>(keys[i]),
                                                kCFAllocatorDefault, 0));
    if (have.ref == nullptr || !CFEqual(have.ref, values[i])) return false;
  }
  return true;
}

// The services `matching` selects, in registry order; consumes one reference of it.
std::vector<VelIOObject*> MatchingServices(CFDictionaryRef matching) {
  CFHeld held(matching);
  std::vector<VelIOObject*> found;
  const void* wantedClass = nullptr;
  if (matching == nullptr ||
      !CFDictionaryGetValueIfPresent(matching, CFSTR("IOProviderClass"), &wantedClass) ||
      CFGetTypeID(wantedClass) != CFStringGetTypeID())
    return found;
  const CFStringRef className = static_cast<CFStringRef>(wantedClass);
  std::vector<VelIOObject*> candidates;
  if (KeyIs(className, kPlatformExpertClass)) {
    candidates.push_back(new VelIOObject(VelIOObject::kPlatformExpert));
  } else if (KeyIs(className, kEthernetInterfaceClass)) {
    const std::vector<std::string> names = EthernetInterfaces();
    for (size_t i = 0; i < names.size(); ++i) {
      VelIOObject* interface = new VelIOObject(VelIOObject::kEthernetInterface);
      interface->interfaceName = names[i];
      interface->primary = i == 0;
      candidates.push_back(interface);
    }
  }
  for (VelIOObject* service : candidates) {
    if (PropertiesMatch(service, matching)) found.push_back(service);
    else delete service;
  }
  return found;
}

}  // namespace

CFMutableDictionaryRef IOServiceMatching(const char* name) {
  if (name == nullptr) return nullptr;
  CFHeld className(CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8));
  if (className.ref == nullptr) return nullptr;
  CFMutableDictionaryRef matching = CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(matching, CFSTR("IOProviderClass"), className.ref);
  return matching;
}

io_service_t IOServiceGetMatchingService(mach_port_t, CFDictionaryRef matching) {
  std::vector<VelIOObject*> services = MatchingServices(matching);
  if (services.empty()) return IO_OBJECT_NULL;
  for (size_t i = 1; i < services.size(); ++i) delete services[i];
  return services[0];
}

kern_return_t IOServiceGetMatchingServices(mach_port_t, CFDictionaryRef matching,
                                           io_iterator_t* existing) {
  if (existing == nullptr) {
    CFRelease(matching);
    return kIOReturnBadArgument;
  }
  VelIOObject* iterator = new VelIOObject(VelIOObject::kIterator);
  iterator->services = MatchingServices(matching);
  *existing = iterator;
  return KERN_SUCCESS;
}

io_object_t IOIteratorNext(io_iterator_t iterator) {
  if (iterator == nullptr || iterator->kind != VelIOObject::kIterator ||
      iterator->next >= iterator->services.size())
    return IO_OBJECT_NULL;
  return iterator->services[iterator->next++];
}

kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane,
                                            io_registry_entry_t* parent) {
  if (entry == nullptr || parent == nullptr || plane == nullptr ||
      std::strcmp(plane, kIOServicePlane) != 0)
    return kIOReturnBadArgument;
  if (entry->kind != VelIOObject::kEthernetInterface) return kIOReturnNoDevice;
  VelIOObject* controller = new VelIOObject(VelIOObject::kEthernetController);
  controller->interfaceName = entry->interfaceName;
  *parent = controller;
  return KERN_SUCCESS;
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key,
                                          CFAllocatorRef, IOOptionBits) {
  if (entry == nullptr || key == nullptr) return nullptr;
  switch (entry->kind) {
    case VelIOObject::kPlatformExpert:
      if (KeyIs(key, "IOPlatformSerialNumber")) return SerialNumber();
      break;
    case VelIOObject::kEthernetInterface:
      if (KeyIs(key, "IOPrimaryInterface"))
        return CFRetain(entry->primary ? kCFBooleanTrue : kCFBooleanFalse);
      break;
    case VelIOObject::kEthernetController:
      if (KeyIs(key, "IOMACAddress")) return HardwareAddress(entry->interfaceName);
      break;
    case VelIOObject::kIterator:
      break;
  }
  return nullptr;
}

kern_return_t IOObjectRelease(io_object_t object) {
  if (object == nullptr) return kIOReturnBadArgument;
  if (object->kind == VelIOObject::kIterator) {
    // Services the caller never took go with the iterator; those handed out are the caller's.
    for (size_t i = object->next; i < object->services.size(); ++i) delete object->services[i];
  }
  delete object;
  return KERN_SUCCESS;
}
