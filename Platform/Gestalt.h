// Stand-in for the system-information query of the Mac platform.
//
// The three selectors of the operating-system version: the numbers come from ProductVersion in
// /System/Library/CoreServices/SystemVersion.plist when that file exists, and otherwise from the
// release of the running kernel.
//
// The hardware facts the hardware identity reads:
//   'pclk' the processor clock in Hz: cpu0's cpufreq/cpuinfo_max_freq (kHz) times 1000;
//   'ram ' the physical memory in bytes: MemTotal of /proc/meminfo;
//   'sysa' the architecture: 10 on x86 and x86_64 (no answer on other processors);
//   'bclk' the bus clock: unknown, since Linux has no bus clock to read.
// The clock and the memory are held at 2147483647 at most, the largest answer the signed word
// holds, so that an identity built from them changes neither with frequency scaling nor with the
// memory a kernel reserves on machines beyond 2 GiB.
#pragma once

#include <cstdint>

typedef int16_t OSErr;
typedef uint32_t OSType;
typedef int32_t SInt32;

// Four-character selector codes, built without multi-character literals.
constexpr OSType VelmoraFourCharCode(char a, char b, char c, char d) {
  return (static_cast<OSType>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(c)) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(d));
}

enum : OSType {
  gestaltSystemVersionMajor = VelmoraFourCharCode('s', 'y', 's', '1'),
  gestaltSystemVersionMinor = VelmoraFourCharCode('s', 'y', 's', '2'),
  gestaltSystemVersionBugFix = VelmoraFourCharCode('s', 'y', 's', '3'),
  gestaltProcClkSpeed = VelmoraFourCharCode('p', 'c', 'l', 'k'),
  gestaltPhysicalRAMSize = VelmoraFourCharCode('r', 'a', 'm', ' '),
  gestaltSysArchitecture = VelmoraFourCharCode('s', 'y', 's', 'a'),
  gestaltBusClkSpeed = VelmoraFourCharCode('b', 'c', 'l', 'k'),
};

// Answers of 'sysa'.
enum : SInt32 { gestalt68k = 1, gestaltPowerPC = 2, gestaltIntel = 10 };

// Answers of the stand-in: 0 success; the others are failures.
enum : OSErr {
  kGestaltNoErr = 0,
  kGestaltUnknownSelector = -5551,
  kGestaltNoAnswer = -5550,
};

// Fills *response with the answer for `selector`; 0 on success, a non-zero code otherwise
// (unknown selector, null response, or nothing could be read), *response then left as it was.
OSErr Gestalt(OSType selector, SInt32* response);
