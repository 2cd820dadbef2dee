// Services of the Mac platform: CoreFoundation bridge, property lists, application bundles,
// application lookup and system facts. A class of static functions; each group of members is
// kept in its own section below.
#pragma once

#include <cstdint>
#include <string>

class typeProperty;
class typeTime;
class typeByteStream;

class CAppleUtils {
 public:
  // ---- executable path ----

  // Puts the folder of the running executable, with a trailing "/", in front of `path`
  // (whatever it holds, an absolute path too). 0, or -1 (funnel) when the executable's path
  // cannot be had or is longer than 1024 bytes.
  static int32_t AppendToExecutablePath(std::wstring& path);

  // ---- operating-system version ----

  // The running system's version as "major.minor.third" (decimal, not zero-padded). 0 with the
  // text; -1 (funnel) with `version` untouched when a number cannot be had.
  static int32_t GetOSVersion(std::wstring& version);

  // ---- CoreFoundation bridge and property-list files ----
  // Paths are UTF-8. Each returns 0, or -1 through the error funnel, unless said otherwise.

  // Reads the text as a number (wcstod) of seconds since 2001-01-01 UTC and sets `out` to its
  // calendar fields in the system time zone. Always 0.
  static int32_t CF_GetTypeTimeFromAbsoluteTime(const std::wstring& text, typeTime& out);

  // A property-list file or byte stream (XML or binary) read into a tree, and a tree written as
  // an XML property list. The tree to fill or the stream is changed only on success.
  static int32_t ReadPlistFileToTypePropertyTree(const std::wstring& path, typeProperty& tree);
  static int32_t ReadPlistFromByteStreamToTypePropertyTree(const typeByteStream& bytes,
                                                           typeProperty& tree);
  static int32_t WriteTypePropertyTreeToPlistFile(const std::wstring& path, const typeProperty& tree);
  static int32_t WriteTypePropertyTreeToPlistByteStream(typeByteStream& bytes, const typeProperty& tree);

  // Keyed archives: read, each archive reference becomes the map {"\sCFUID": index}; written,
  // each such map becomes an archive reference again.
  static int32_t ReadNSKeyedArchiveFileToTypePropertyTree(const std::wstring& path, typeProperty& tree);
  static int32_t ReadNSKeyedArchiveFromByteStreamToTypePropertyTree(const typeByteStream& bytes,
                                                                    typeProperty& tree);
  static int32_t WriteTypePropertyTreeToNSKeyedArchiveFile(const std::wstring& path,
                                                           const typeProperty& tree);
  static int32_t WriteTypePropertyTreeToNSKeyedArchiveByteStream(typeByteStream& bytes,
                                                                 const typeProperty& tree);

  // The date under `key` at the top level of a dictionary property-list file (system time zone,
  // whole seconds). A missing key gives -10 directly, without the funnel; a value that is not a
  // date, or a file that is not a dictionary list, -1.
  static int32_t CF_GetPListDate(const std::wstring& path, const std::wstring& key, typeTime& out);
  // The creation date of a file or folder, in local terms to the second.
  static int32_t CF_GetFileCreationDate(std::string path, typeTime& out);
};
