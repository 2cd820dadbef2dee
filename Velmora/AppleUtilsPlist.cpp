// Property-list trees, keyed archives and file dates of CAppleUtils.
#include <string>

#include "AppleUtils.h"
#include "CFBridge.h"
#include "CoreFoundationCatalog.h"
#include "ErrorInfo.h"
#include "PlistFiles.h"
#include "Property.h"
#include "StringUtils.h"

namespace {

// In the XML form an archive reference is the dictionary {"CF$UID": n}. Read, the key is renamed
// so that the reference stays a plain map; written, the renamed key is turned back.
const std::wstring kArchiveKey = L"<key>CF$UID</key>";
const std::wstring kPlainKey = L"<key>CFUID</key>";

// Parses `list`'s XML text again after replacing `from` by `to` in it; 0 or -1.
int32_t RewriteXml(CFPropertyListRef list, const std::wstring& from, const std::wstring& to, CFPropertyListRef& out) {
  typeByteStream xml;
  if (CF_CreateBinaryFromPropertyList(xml, list) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring text = CStringUtils::StringToWString(
      std::string(reinterpret_cast<const char*>(xml.getConstPtr()), xml.getSize() > 0 ? (size_t)xml.getSize() : 0));
  CStringUtils::ReplaceAll(text, from, to);
  std::string narrow = CStringUtils::WStringToString(text);
  typeByteStream rewritten(reinterpret_cast<const unsigned char*>(narrow.data()), (int32_t)narrow.size());
  if (CF_CreatePropertyListFromBinary(rewritten, out) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

// Converts a list made by the caller into the tree and releases it.
int32_t ListToTree(CFPropertyListRef list, typeProperty& tree) {
  int32_t rc = ConvertCFTypeToTypeProperty(tree, list);
  CFRelease(list);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t ReadArchive(CFPropertyListRef archive, typeProperty& tree) {
  CFPropertyListRef plain = nullptr;
  int32_t rc = RewriteXml(archive, kArchiveKey, kPlainKey, plain);
  CFRelease(archive);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(ListToTree(plain, tree));
}

// The tree as a keyed archive: its {"\sCFUID": n} maps become archive references.
int32_t TreeToArchive(const typeProperty& tree, CFPropertyListRef& archive) {
  CFTypeRef list = nullptr;
  if (ConvertTypePropertyToCFType(tree, list) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int32_t rc = RewriteXml(list, kPlainKey, kArchiveKey, archive);
  CFRelease(list);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

}  // namespace

// ---- trees ----

int32_t CAppleUtils::ReadPlistFileToTypePropertyTree(const std::wstring& path, typeProperty& tree,
                                                     LinkPolicy links) {
  CFPropertyListRef list = nullptr;
  if (CF_CreatePropertyListFromFileName(CStringUtils::WStringToString(path), list, links) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(ListToTree(list, tree));
}

int32_t CAppleUtils::ReadPlistFromByteStreamToTypePropertyTree(const typeByteStream& bytes, typeProperty& tree) {
  CFPropertyListRef list = nullptr;
  if (CF_CreatePropertyListFromBinary(bytes, list) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(ListToTree(list, tree));
}

int32_t CAppleUtils::WriteTypePropertyTreeToPlistFile(const std::wstring& path, const typeProperty& tree) {
  CFTypeRef list = nullptr;
  if (ConvertTypePropertyToCFType(tree, list) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int32_t rc = CF_CreateFileFromPropertyList(CStringUtils::WStringToString(path), list);
  CFRelease(list);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CAppleUtils::WriteTypePropertyTreeToPlistByteStream(typeByteStream& bytes, const typeProperty& tree) {
  CFTypeRef list = nullptr;
  if (ConvertTypePropertyToCFType(tree, list) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int32_t rc = CF_CreateBinaryFromPropertyList(bytes, list);
  CFRelease(list);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

// ---- keyed archives ----

int32_t CAppleUtils::ReadNSKeyedArchiveFileToTypePropertyTree(const std::wstring& path, typeProperty& tree) {
  CFPropertyListRef archive = nullptr;
  // The caller names the archive (no module reads a product's archive), so a link at the name
  // is taken as the caller's choice.
  if (CF_CreatePropertyListFromFileName(CStringUtils::WStringToString(path), archive,
                                        LinkPolicy::FollowLast) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(ReadArchive(archive, tree));
}

int32_t CAppleUtils::ReadNSKeyedArchiveFromByteStreamToTypePropertyTree(const typeByteStream& bytes,
                                                                        typeProperty& tree) {
  CFPropertyListRef archive = nullptr;
  if (CF_CreatePropertyListFromBinary(bytes, archive) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(ReadArchive(archive, tree));
}

int32_t CAppleUtils::WriteTypePropertyTreeToNSKeyedArchiveFile(const std::wstring& path, const typeProperty& tree) {
  CFPropertyListRef archive = nullptr;
  if (TreeToArchive(tree, archive) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int32_t rc = CF_CreateFileFromPropertyList(CStringUtils::WStringToString(path), archive);
  CFRelease(archive);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CAppleUtils::WriteTypePropertyTreeToNSKeyedArchiveByteStream(typeByteStream& bytes, const typeProperty& tree) {
  CFPropertyListRef archive = nullptr;
  if (TreeToArchive(tree, archive) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int32_t rc = CF_CreateBinaryFromPropertyList(bytes, archive);
  CFRelease(archive);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

// ---- dates ----

int32_t CAppleUtils::CF_GetPListDate(const std::wstring& path, const std::wstring& key, typeTime& out,
                                     LinkPolicy links) {
  std::string narrowPath = CStringUtils::WStringToString(path);
  std::string narrowKey = CStringUtils::WStringToString(key);
  CFPropertyListRef list = nullptr;
  if (CF_CreatePropertyListFromFileName(narrowPath, list, links) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    CFRelease(list);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  CFStringRef keyString = narrowKey.find('\0') == std::string::npos
                              ? CFStringCreateWithCString(kCFAllocatorDefault, narrowKey.c_str(), kCFStringEncodingASCII)
                              : nullptr;
  const void* value = nullptr;
  if (keyString == nullptr || !CFDictionaryGetValueIfPresent(static_cast<CFDictionaryRef>(list), keyString, &value)) {
    // A missing key is an answer, not a failure: no trail is left.
    CFRelease(keyString);
    CFRelease(list);
    return PRC_ERR_NATIVEAPI;
  }
  int32_t rc = PRC_ERR_GENERAL;
  if (CFGetTypeID(value) == CFDateGetTypeID() && ConvertCFDateToTypeTime(out, static_cast<CFDateRef>(value)) >= 0)
    rc = PRC_OK;
  CFRelease(keyString);
  CFRelease(list);
  return PELUX_FUNNEL(rc);
}

int32_t CAppleUtils::CF_GetFileCreationDate(std::string path, typeTime& out) {
  if (path.find('\0') != std::string::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  FSRef ref;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  FSCatalogInfo info;
  if (FSGetCatalogInfo(&ref, kFSCatInfoCreateDate, &info, nullptr, nullptr, nullptr) != noErr)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFAbsoluteTime at = 0.0;
  if (UCConvertUTCDateTimeToCFAbsoluteTime(&info.createDate, &at) != noErr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CF_CFAbsoluteTimeToTypeTime(at, out);
  return PELUX_FUNNEL(PRC_OK);
}
