// peluxdiagnose's reading of a binary property list into its XML text, by the library's reader.
#include "DiagnosePropertyList.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CoreFoundation.h"
#include "FileUtils.h"

namespace {

const char kBinaryMark[] = "bplist00";
const size_t kBinaryMarkSize = sizeof kBinaryMark - 1;

// Releases a Core Foundation object when leaving a scope.
struct Held {
  CFTypeRef object;
  ~Held() {
    if (object != nullptr) CFRelease(object);
  }
};

std::string Utf8(CFStringRef text) {
  if (text == nullptr) return std::string();
  char buffer[1024];
  if (!CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8)) return std::string();
  return buffer;
}

std::string LargerThanTheCap() {
  return "larger than " + std::to_string(CFileUtils::kMaxPropertyListSize) +
         " bytes, the cap of a property list";
}

}  // namespace

std::string BinaryListXml(const std::string& bytes, std::string& why) {
  why.clear();
  if (bytes.size() > CFileUtils::kMaxPropertyListSize) {
    why = LargerThanTheCap();
    return std::string();
  }
  const Held data{CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                               static_cast<CFIndex>(bytes.size()))};
  if (data.object == nullptr) {
    why = "out of memory";
    return std::string();
  }
  CFStringRef error = nullptr;
  const Held list{CFPropertyListCreateFromXMLData(kCFAllocatorDefault, static_cast<CFDataRef>(data.object),
                                                  kCFPropertyListImmutable, &error)};
  const Held errorHeld{error};
  if (list.object == nullptr) {
    why = Utf8(error);
    if (why.empty()) why = "not a property list";
    return std::string();
  }
  const Held xml{CFPropertyListCreateData(kCFAllocatorDefault, list.object, kCFPropertyListXMLFormat_v1_0,
                                          0, nullptr)};
  if (xml.object == nullptr) {
    why = "its XML text could not be written";
    return std::string();
  }
  const CFDataRef text = static_cast<CFDataRef>(xml.object);
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(text)),
                     static_cast<size_t>(CFDataGetLength(text)));
}

BinaryListRead ReadBinaryList(int descriptor, unsigned long long size) {
  BinaryListRead result;
  char mark[kBinaryMarkSize];
  if (size < kBinaryMarkSize || ::pread(descriptor, mark, sizeof mark, 0) != static_cast<ssize_t>(sizeof mark) ||
      std::memcmp(mark, kBinaryMark, sizeof mark) != 0)
    return result;
  result.binary = true;
  if (size > CFileUtils::kMaxPropertyListSize) {
    result.why = LargerThanTheCap();
  } else {
    // Read to its end, or to one byte past the cap for a list that grew since it was measured.
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= CFileUtils::kMaxPropertyListSize) {
      const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.why = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    if (result.why.empty()) result.xml = BinaryListXml(bytes, result.why);
  }
  if (result.xml.empty()) ::lseek(descriptor, 0, SEEK_SET);
  return result;
}
