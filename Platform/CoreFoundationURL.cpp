// URLs and whole-file reads and writes of the platform object layer.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CoreFoundation.h"
#include "CoreFoundationInternal.h"
#include "FileUtils.h"

using namespace velcf;

const CFStringRef kCFURLFileExists = VelCFConstantString("kCFURLFileExists");

namespace {

const char kFilePrefix[] = "file://localhost";

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' ||
         c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

std::string PercentEncode(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (IsUnreserved(c)) {
      out.push_back((char)c);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int hi = HexValue(text[i + 1]);
    int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back((char)(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::string UrlText(CFURLRef url) {
  const URL* u = As<URL>(url, kVelTypeURL);
  if (u == nullptr) return std::string();
  return Utf16ToUtf8(static_cast<const String*>(u->text)->chars);
}

// The decoded file-system path of a file URL, without a trailing "/" (except the root).
bool FilePathOf(CFURLRef url, std::string& path) {
  std::string text = UrlText(url);
  std::string rest;
  if (text.compare(0, sizeof kFilePrefix - 1, kFilePrefix) == 0) {
    rest = text.substr(sizeof kFilePrefix - 1);
  } else if (text.compare(0, 7, "file://") == 0) {
    rest = text.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest[0] != '/') return false;
  if (!PercentDecode(rest, path)) return false;
  if (path.find('\0') != std::string::npos) return false;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return true;
}

}  // namespace

velcf::URL::~URL() { CFRelease(text); }

CFTypeID CFURLGetTypeID(void) { return kVelTypeURL; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  const String* s = As<String>(filePath, kVelTypeString);
  if (s == nullptr || s->chars.empty() || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
  std::string path = Utf16ToUtf8(s->chars);
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
    std::string base(cwd);
    if (base.empty() || base.back() != '/') base += "/";
    path = base + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (isDirectory && path.back() != '/') path += "/";
  CFStringRef text = MakeStringFromUtf8(kFilePrefix + PercentEncode(path));
  if (text == nullptr) return nullptr;
  URL* u = new URL();
  u->text = text;
  return u;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef urlString, CFURLRef baseURL) {
  const String* s = As<String>(urlString, kVelTypeString);
  if (s == nullptr || baseURL != nullptr) return nullptr;
  size_t colon = std::u16string::npos;
  for (size_t i = 0; i < s->chars.size(); ++i) {
    char16_t c = s->chars[i];
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}')
      return nullptr;
    if (c == ':' && colon == std::u16string::npos) colon = i;
  }
  if (colon == std::u16string::npos || colon == 0) return nullptr;
  for (size_t i = 0; i < colon; ++i) {
    char16_t c = s->chars[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return nullptr;
  }
  URL* u = new URL();
  u->text = MakeString(s->chars);
  return u;
}

CFStringRef CFURLGetString(CFURLRef url) {
  const URL* u = As<URL>(url, kVelTypeURL);
  return u == nullptr ? nullptr : u->text;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  std::string path;
  if (buffer == nullptr || !FilePathOf(url, path)) return false;
  if ((CFIndex)path.size() + 1 > maxBufLen) return false;
  memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url, CFDataRef* resourceData,
                                                 CFDictionaryRef* propertiesDict, CFArrayRef desiredProperties,
                                                 SInt32* errorCode) {
  if (resourceData != nullptr) *resourceData = nullptr;
  if (propertiesDict != nullptr) *propertiesDict = nullptr;
  SInt32 error = 0;
  std::string path;
  if (!FilePathOf(url, path)) {
    if (errorCode != nullptr) *errorCode = As<URL>(url, kVelTypeURL) == nullptr ? kCFURLImproperArgumentsError : kCFURLUnknownSchemeError;
    return false;
  }

  if (propertiesDict != nullptr) {
    bool wantExists = desiredProperties == nullptr;
    for (CFIndex i = 0; !wantExists && i < CFArrayGetCount(desiredProperties); ++i)
      wantExists = CFEqual(CFArrayGetValueAtIndex(desiredProperties, i), kCFURLFileExists);
    std::vector<const void*> keys, values;
    if (wantExists) {
      struct stat st;
      keys.push_back(kCFURLFileExists);
      values.push_back(stat(path.c_str(), &st) == 0 ? kCFBooleanTrue : kCFBooleanFalse);
    }
    *propertiesDict = CFDictionaryCreate(nullptr, keys.data(), values.data(), (CFIndex)keys.size(),
                                         &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  }

  if (resourceData != nullptr) {
    // Only a regular file is read (a pipe or device never holds the call), within the cap. The
    // caller names the resource (no module reads a product's file through it), so a link at its
    // name is followed as the system's call does.
    std::string bytes;
    const int rc = CFileUtils::ReadRegularFile(path, LinkPolicy::FollowLast, bytes, CFileUtils::kMaxReadSize);
    if (rc != 0) {
      error = (rc == ENOENT || rc == ENOTDIR) ? kCFURLResourceNotFoundError
              : (rc == EACCES || rc == EPERM) ? kCFURLResourceAccessViolationError
                                              : kCFURLUnknownError;
    }
    if (error == 0) {
      *resourceData = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), (CFIndex)bytes.size());
    }
  }

  if (errorCode != nullptr) *errorCode = error;
  return error == 0;
}

Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite, CFDictionaryRef propertiesToWrite,
                                              SInt32* errorCode) {
  SInt32 error = 0;
  std::string path;
  if (!FilePathOf(url, path)) {
    error = As<URL>(url, kVelTypeURL) == nullptr ? kCFURLImproperArgumentsError : kCFURLUnknownSchemeError;
  } else if (propertiesToWrite != nullptr || (dataToWrite != nullptr && As<Data>(dataToWrite, kVelTypeData) == nullptr)) {
    error = kCFURLImproperArgumentsError;
  } else {
    // A new file beside the old one, given its owner and mode, renamed over it: a link at the
    // path is refused and nothing is ever written through one.
    const int rc = CFileUtils::ReplaceFile(path, CFDataGetBytePtr(dataToWrite), (size_t)CFDataGetLength(dataToWrite));
    if (rc != 0) {
      error = (rc == EACCES || rc == EPERM || rc == EROFS) ? kCFURLResourceAccessViolationError : kCFURLUnknownError;
    }
  }
  if (errorCode != nullptr) *errorCode = error;
  return error == 0;
}
