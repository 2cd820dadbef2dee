// Stand-in for the I/O Kit registry of the Mac platform, holding only the services the hardware
// identity reads:
//   "IOPlatformExpertDevice": one service whose "IOPlatformSerialNumber" is the firmware's serial
//     number, /sys/class/dmi/id/product_serial less trailing blanks and line feeds. A file that is
//     missing, empty, unreadable (it is root's alone on most machines) or holds a byte outside
//     7-bit ASCII gives no property.
//   "IOEthernetInterface": one service for each entry of /sys/class/net, in name order, whose
//     `type` reads 1 (Ethernet) and that has a `device` entry (real hardware, not a bridge or a
//     tunnel). The first of them is the primary one ("IOPrimaryInterface" true, the others
//     false). Its parent in the "IOService" plane is its controller, whose "IOMACAddress" is the
//     six bytes of the interface's `address` file; an address that cannot be read gives no
//     property.
// Matching takes a dictionary with "IOProviderClass" and, optionally, "IOPropertyMatch": a
// dictionary of properties a service must hold with equal values.
//
// Handles are owned: every service and iterator handed out is given back with IOObjectRelease.
#pragma once

#include <stdint.h>

#include "CoreFoundation.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int kern_return_t;
typedef unsigned int mach_port_t;
typedef uint32_t IOOptionBits;

struct VelIOObject;
typedef struct VelIOObject* io_object_t;
typedef io_object_t io_service_t;
typedef io_object_t io_iterator_t;
typedef io_object_t io_registry_entry_t;

#define IO_OBJECT_NULL ((io_object_t)0)
#define KERN_SUCCESS 0
#define kIOReturnBadArgument ((kern_return_t)0xe00002c2)
#define kIOReturnNoDevice ((kern_return_t)0xe00002c0)
#define kIOServicePlane "IOService"

extern const mach_port_t kIOMasterPortDefault;

// A new matching dictionary for the class `name` (to be filled further, then handed to one of the
// two searches below, which take it over).
CFMutableDictionaryRef IOServiceMatching(const char* name);
// The first matching service, or IO_OBJECT_NULL. Consumes one reference of `matching`.
io_service_t IOServiceGetMatchingService(mach_port_t masterPort, CFDictionaryRef matching);
// An iterator over every matching service. Consumes one reference of `matching`.
kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, CFDictionaryRef matching,
                                           io_iterator_t* existing);
// The iterator's next service, or IO_OBJECT_NULL when it is used up.
io_object_t IOIteratorNext(io_iterator_t iterator);
// The entry's parent in `plane` (only "IOService"): an interface's controller.
kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane,
                                            io_registry_entry_t* parent);
// A new reference to the entry's property `key`, or null when it has none.
CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key,
                                          CFAllocatorRef allocator, IOOptionBits options);
kern_return_t IOObjectRelease(io_object_t object);

#ifdef __cplusplus
}
#endif
