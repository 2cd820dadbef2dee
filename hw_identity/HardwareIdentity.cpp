// The hardware identity: reading its parts from the platform, enciphering and folding them.
#include "HardwareIdentity.h"

#include <cstdio>
#include <cstring>

#include "BlowFish.h"
#include "CFHeld.h"
#include "CoreFoundation.h"
#include "Gestalt.h"
#include "IOKit.h"
#include "VelmoraBuildSecrets.h"

namespace Pelux {
namespace hwid {

namespace {

const size_t kPartBytes = 32;
const CFIndex kSerialCharacters = 17;
// The cipher is handed the first 140 bytes of the key and uses the first 56 of them.
const size_t kKeyBytesGiven = 140;
static_assert(sizeof(VELMORA_HW_IDENTITY_KEY) == 211, "the identity key has 210 digits");

typedef char Part[kPartBytes];

// The platform expert's serial number, cut to its first 17 characters; empty when there is none
// or it is not plain ASCII (the lower half of the Mac OS Roman encoding the identity takes).
void ReadSerialNumber(Part part) {
  part[0] = '\0';
  io_service_t platform =
      IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOPlatformExpertDevice"));
  if (platform == IO_OBJECT_NULL) return;
  CFHeld serial(IORegistryEntryCreateCFProperty(platform, CFSTR("IOPlatformSerialNumber"),
                                                kCFAllocatorDefault, 0));
  IOObjectRelease(platform);
  if (serial.ref == nullptr || CFGetTypeID(serial.ref) != CFStringGetTypeID()) return;
  const CFStringRef text = static_cast<CFStringRef>(serial.ref);
  const CFIndex length = CFStringGetLength(text);
  const CFRange range = CFRangeMake(0, length < kSerialCharacters ? length : kSerialCharacters);
  CFIndex used = 0;
  if (CFStringGetBytes(text, range, kCFStringEncodingASCII, 0, false,
                       reinterpret_cast<UInt8*>(part), kPartBytes - 1, &used) != range.length)
    used = 0;
  part[used] = '\0';
}

// The primary Ethernet interface's hardware address as 12 lower-case hex digits. Empty when no
// interface was found, the last parent lookup failed, or no controller gave an address (the
// address would otherwise read as twelve zeros, which names no machine).
void ReadEthernetAddress(Part part) {
  part[0] = '\0';
  CFMutableDictionaryRef matching = IOServiceMatching("IOEthernetInterface");
  if (matching == nullptr) {
    std::printf("IOServiceMatching returned a NULL dictionary.\n");
    return;
  }
  CFMutableDictionaryRef propertyMatch = CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (propertyMatch == nullptr) {
    std::printf("CFDictionaryCreateMutable returned a NULL dictionary.\n");
    CFRelease(matching);
    return;
  }
  CFDictionarySetValue(propertyMatch, CFSTR("IOPrimaryInterface"), kCFBooleanTrue);
  CFDictionarySetValue(matching, CFSTR("IOPropertyMatch"), propertyMatch);
  CFRelease(propertyMatch);

  io_iterator_t interfaces = IO_OBJECT_NULL;
  const kern_return_t searched =
      IOServiceGetMatchingServices(kIOMasterPortDefault, matching, &interfaces);
  if (searched != KERN_SUCCESS) {
    std::printf("IOServiceGetMatchingServices returned 0x%08x\n", static_cast<unsigned>(searched));
    return;
  }
  UInt8 address[6] = {0, 0, 0, 0, 0, 0};
  bool seen = false;
  bool parentFound = false;
  bool addressRead = false;
  while (io_object_t interface = IOIteratorNext(interfaces)) {
    seen = true;
    io_registry_entry_t controller = IO_OBJECT_NULL;
    const kern_return_t parent =
        IORegistryEntryGetParentEntry(interface, kIOServicePlane, &controller);
    parentFound = parent == KERN_SUCCESS;
    if (parentFound) {
      CFHeld bytes(IORegistryEntryCreateCFProperty(controller, CFSTR("IOMACAddress"),
                                                   kCFAllocatorDefault, 0));
      if (bytes.ref != nullptr && CFGetTypeID(bytes.ref) == CFDataGetTypeID() &&
          CFDataGetLength(static_cast<CFDataRef>(bytes.ref)) >= 6) {
        CFDataGetBytes(static_cast<CFDataRef>(bytes.ref), CFRangeMake(0, 6), address);
        addressRead = true;
      }
      IOObjectRelease(controller);
    } else {
      std::printf("IORegistryEntryGetParentEntry returned 0x%08x\n", static_cast<unsigned>(parent));
    }
    IOObjectRelease(interface);
  }
  IOObjectRelease(interfaces);
  if (!seen || !parentFound || !addressRead) return;
  std::snprintf(part, kPartBytes, "%02x%02x%02x%02x%02x%02x", address[0], address[1], address[2],
                address[3], address[4], address[5]);
}

// The four system facts, asked in this order into one answer word. A failed query leaves the word
// as the previous one left it (0 before the first), and its result is not looked at.
void ReadSystemFacts(Part clock, Part memory, Part architecture, Part busClock) {
  SInt32 answer = 0;
  Gestalt(gestaltProcClkSpeed, &answer);
  std::snprintf(clock, kPartBytes, "%uhz", static_cast<unsigned>(answer));
  Gestalt(gestaltPhysicalRAMSize, &answer);
  std::snprintf(memory, kPartBytes, "%ubytes", static_cast<unsigned>(answer));
  Gestalt(gestaltSysArchitecture, &answer);
  switch (answer) {
    case gestaltIntel: std::snprintf(architecture, kPartBytes, "Intel"); break;
    case gestaltPowerPC: std::snprintf(architecture, kPartBytes, "PowerPC"); break;
    case gestalt68k: std::snprintf(architecture, kPartBytes, "MC680x0"); break;
    default: std::snprintf(architecture, kPartBytes, "%u", static_cast<unsigned>(answer)); break;
  }
  Gestalt(gestaltBusClkSpeed, &answer);
  std::snprintf(busClock, kPartBytes, "%uhz", static_cast<unsigned>(answer));
}

}  // namespace

std::string JoinIdentityParts() {
  Part parts[6];
  ReadSerialNumber(parts[0]);
  ReadEthernetAddress(parts[1]);
  ReadSystemFacts(parts[2], parts[3], parts[4], parts[5]);
  std::string joined;
  for (const Part& part : parts) joined += part;
  while (joined.size() % CBlowFish::kBlockBytes != 0) joined += '1';
  return joined;
}

std::string FoldIdentity(const unsigned char (&cipher)[kIdentityBufferBytes]) {
  unsigned char buckets[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The output read as a zero-terminated string; bytes 0 to 8 never take part.
  size_t length = 0;
  while (length < kIdentityBufferBytes && cipher[length] != 0) ++length;
  if (length >= 10) {
    for (size_t i = 9; i < length; ++i) buckets[i % 9] ^= cipher[i];
  }
  std::string identity(8, '0');
  for (size_t k = 0; k < 8; ++k) {
    const unsigned v = buckets[k] % 36;
    identity[k] = static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10));
  }
  return identity;
}

}  // namespace hwid
}  // namespace Pelux

std::string getsid() {
  using Pelux::hwid::kIdentityBufferBytes;
  unsigned char joined[kIdentityBufferBytes] = {};
  unsigned char cipher[kIdentityBufferBytes] = {};
  const std::string text = Pelux::hwid::JoinIdentityParts();
  // At most 78 characters, 80 once padded: always inside the buffer.
  const size_t length = text.size() < kIdentityBufferBytes ? text.size() : 0;
  std::memcpy(joined, text.data(), length);
  const CBlowFish cipherObject(reinterpret_cast<const unsigned char*>(VELMORA_HW_IDENTITY_KEY),
                               Pelux::hwid::kKeyBytesGiven, SBlock(0, 0));
  cipherObject.Encrypt(joined, cipher, length, CBlowFish::ECB);
  return Pelux::hwid::FoldIdentity(cipher);
}
