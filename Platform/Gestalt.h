// Stand-in for the system-information query of the Mac platform: answers the three selectors of
// the operating-system version. The numbers come from ProductVersion in
// /System/Library/CoreServices/SystemVersion.plist when that file exists, and otherwise from the
// release of the running kernel.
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
};

// Answers of the stand-in: 0 success; the others are failures.
enum : OSErr {
  kGestaltNoErr = 0,
  kGestaltUnknownSelector = -5551,
  kGestaltNoAnswer = -5550,
};

// Fills *response with the answer for `selector`; 0 on success, a non-zero code otherwise
// (unknown selector, null response, or no version could be read).
OSErr Gestalt(OSType selector, SInt32* response);
