// Property lists as files and byte streams.
#include "PlistFiles.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <string>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "PlistFilesRun.h"
#include "UserDomain.h"

namespace Pelux {

namespace {

// The file URL of a UTF-8 path, or null. A path holding a NUL character would name another file
// once handed to the system, so it is refused.
CFURLRef FileUrl(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8);
  if (text == nullptr) return nullptr;
  CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLPOSIXPathStyle, false);
  CFRelease(text);
  return url;
}

// Parses property-list bytes into a new list; null when they are not a property list. With
// `showError` the parse error is written to the standard error stream.
CFPropertyListRef ParseList(CFDataRef data, bool showError) {
  CFStringRef parseError = nullptr;
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable, &parseError);
  if (parseError == nullptr) return list;
  if (showError) CFShow(parseError);
  CFRelease(parseError);
  CFRelease(list);
  return nullptr;
}

// Parses `size` bytes into a new list owned by the caller, as ParseList does. 0 or -1 (no funnel).
int32_t ParseBytes(const UInt8* bytes, CFIndex size, bool showError, CFPropertyListRef& out) {
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes, size);
  if (data == nullptr) return PRC_ERR_GENERAL;
  CFPropertyListRef list = ParseList(data, showError);
  CFRelease(data);
  if (list == nullptr) return PRC_ERR_GENERAL;
  out = list;
  return PRC_OK;
}

}  // namespace

int32_t CF_CreatePropertyListFromFileName(std::string path, CFPropertyListRef& out,
                                          LinkPolicy links) {
  // A path holding a NUL character would name another file once handed to the system.
  if (path.empty() || path.find('\0') != std::string::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // Read as a regular file within the cap of a property list: a pipe or device never holds the
  // call, and a document a user made huge is refused before it is read, let alone parsed. Unless
  // the call names FollowLast, a link at the name is refused too. Within a run a file is read
  // once, whatever it gave (CPlistFilesRun).
  CPlistFilesRun::Read read = CPlistFilesRun::ReadAt(AT_FDCWD, path, links);
  if (read.list == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = read.list;
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CF_CreatePropertyListFromBinary(const typeByteStream& bytes, CFPropertyListRef& out) {
  return PELUX_FUNNEL(
      ParseBytes(bytes.getConstPtr(), bytes.getSize() > 0 ? bytes.getSize() : 0, true, out));
}

int32_t CF_CreateFileFromPropertyList(std::string path, CFPropertyListRef plist) {
  CFURLRef url = FileUrl(path);
  if (url == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFDataRef xml = CFPropertyListCreateXMLData(kCFAllocatorDefault, plist);
  if (xml == nullptr) {
    CFRelease(url);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  SInt32 error = 0;
  CFURLWriteDataAndPropertiesToResource(url, xml, nullptr, &error);
  CFRelease(url);
  CFRelease(xml);
  CPlistFilesRun::Forget(path);
  if (error != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CF_CreateBinaryFromPropertyList(typeByteStream& out, CFPropertyListRef plist) {
  CFDataRef xml = CFPropertyListCreateXMLData(kCFAllocatorDefault, plist);
  if (xml == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFIndex length = CFDataGetLength(xml);
  if (length > INT32_MAX) {
    CFRelease(xml);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  out = typeByteStream(CFDataGetBytePtr(xml), (int32_t)length);
  CFRelease(xml);
  return PELUX_FUNNEL(PRC_OK);
}

}  // namespace Pelux

std::string CFileUtils::PropertyListFailure(const std::string& path, LinkPolicy links) {
  CPlistFilesRun::Read read = CPlistFilesRun::ReadAt(AT_FDCWD, path, links);
  CFRelease(read.list);
  return read.failure;
}
