// Stand-in for the system-information query: the operating-system version and hardware facts.
#include "Gestalt.h"

#include "FileUtils.h"
#include "SystemFiles.h"

#include <sys/utsname.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kSystemVersionFile[] = "/System/Library/CoreServices/SystemVersion.plist";
const char kMaxClockFile[] = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
const char kMemInfoFile[] = "/proc/meminfo";
const uint64_t kLargestAnswer = INT32_MAX;

// The text of the <string> element that follows <key>ProductVersion</key>, or empty.
std::string ProductVersionFromPlist(const std::string& xml) {
  const std::string key = "<key>ProductVersion</key>";
  std::string::size_type pos = xml.find(key);
  if (pos == std::string::npos) return std::string();
  pos += key.size();
  // Only white space may stand between the key and its value.
  while (pos < xml.size() &&
         (xml[pos] == ' ' || xml[pos] == '\t' || xml[pos] == '\n' || xml[pos] == '\r'))
    ++pos;
  const std::string open = "<string>";
  if (xml.compare(pos, open.size(), open) != 0) return std::string();
  pos += open.size();
  const std::string::size_type end = xml.find("</string>", pos);
  if (end == std::string::npos) return std::string();
  return xml.substr(pos, end - pos);
}

// Reads up to three dot-separated decimal numbers from the start of `text` ("10.6.8",
// "6.1.0-18-amd64", "11.2"); missing trailing numbers are 0. False when the text does not
// begin with a number or a number is out of range.
bool ParseVersionNumbers(const std::string& text, SInt32 numbers[3]) {
  numbers[0] = numbers[1] = numbers[2] = 0;
  const char* p = text.c_str();
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') return i > 0;  // the first number is required
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (errno != 0 || value > INT32_MAX) return false;
    numbers[i] = static_cast<SInt32>(value);
    p = end;
    if (*p != '.') return true;
    ++p;
  }
  return true;
}

bool ReadSystemVersion(SInt32 numbers[3]) {
  // The system's own list, in folders only root may change: a link there is the system's (it
  // is followed), but only a regular file within a property list's cap is read, so a pipe or
  // device put in its place never holds the call.
  std::string xml;
  if (CFileUtils::ReadRegularFile(kSystemVersionFile, LinkPolicy::FollowLast, xml,
                                  CFileUtils::kMaxPropertyListSize) == 0)
    return ParseVersionNumbers(ProductVersionFromPlist(xml), numbers);
  struct utsname info;
  if (uname(&info) != 0) return false;
  return ParseVersionNumbers(info.release, numbers);
}

// The highest clock of the first processor, in Hz.
bool ReadProcessorClock(uint64_t& hertz) {
  std::string text;
  uint64_t kiloHertz = 0;
  if (!velplatform::ReadSystemFile(kMaxClockFile, text) ||
      !velplatform::ParseDecimal(text, kiloHertz))
    return false;
  hertz = kiloHertz > UINT64_MAX / 1000 ? UINT64_MAX : kiloHertz * 1000;
  return true;
}

// The "MemTotal:" line of /proc/meminfo ("MemTotal:       24682132 kB"), in bytes.
bool ReadPhysicalMemory(uint64_t& bytes) {
  std::string text;
  if (!velplatform::ReadSystemFile(kMemInfoFile, text)) return false;
  const std::string key = "MemTotal:";
  const std::string unit = " kB";
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, key.size(), key) == 0) {
      std::string number = text.substr(start + key.size(), end - start - key.size());
      number.erase(0, number.find_first_not_of(' '));
      if (number.size() <= unit.size() ||
          number.compare(number.size() - unit.size(), unit.size(), unit) != 0)
        return false;
      number.resize(number.size() - unit.size());
      uint64_t kiloBytes = 0;
      if (!velplatform::ParseDecimal(number, kiloBytes)) return false;
      bytes = kiloBytes > UINT64_MAX / 1024 ? UINT64_MAX : kiloBytes * 1024;
      return true;
    }
    start = end + 1;
  }
  return false;
}

SInt32 HeldAnswer(uint64_t value) {
  return static_cast<SInt32>(value > kLargestAnswer ? kLargestAnswer : value);
}

bool ReadArchitecture(uint64_t& code) {
#if defined(__x86_64__) || defined(__i386__)
  code = gestaltIntel;
  return true;
#else
  (void)code;
  return false;
#endif
}

// The hardware facts; false for a selector that is none of them.
bool HardwareFact(OSType selector, SInt32* response, OSErr& result) {
  uint64_t value = 0;
  bool read;
  switch (selector) {
    case gestaltProcClkSpeed: read = ReadProcessorClock(value); break;
    case gestaltPhysicalRAMSize: read = ReadPhysicalMemory(value); break;
    case gestaltSysArchitecture: read = ReadArchitecture(value); break;
    default: return false;
  }
  result = read && response != nullptr ? kGestaltNoErr : kGestaltNoAnswer;
  if (result == kGestaltNoErr) *response = HeldAnswer(value);
  return true;
}

}  // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
  OSErr result;
  if (HardwareFact(selector, response, result)) return result;
  int index;
  switch (selector) {
    case gestaltSystemVersionMajor: index = 0; break;
    case gestaltSystemVersionMinor: index = 1; break;
    case gestaltSystemVersionBugFix: index = 2; break;
    default: return kGestaltUnknownSelector;
  }
  if (response == nullptr) return kGestaltNoAnswer;
  SInt32 numbers[3];
  if (!ReadSystemVersion(numbers)) return kGestaltNoAnswer;
  *response = numbers[index];
  return kGestaltNoErr;
}
