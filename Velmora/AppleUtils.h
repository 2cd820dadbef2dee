// Services of the Mac platform: CoreFoundation bridge, property lists, application bundles,
// application lookup and system facts. A class of static functions; each group of members is
// kept in its own section below.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FileUtils.h"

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
  //
  // The readers of property-list files take only a regular file of at most
  // CFileUtils::kMaxPropertyListSize bytes, and refuse a link in the last component (a product's
  // list, which another user may control) unless the call names LinkPolicy::FollowLast (a
  // bundle's Info.plist, a system file, the calling user's own domain, a path a script names).
  static int32_t ReadPlistFileToTypePropertyTree(const std::wstring& path, typeProperty& tree,
                                                 LinkPolicy links = LinkPolicy::NoFollow);
  static int32_t ReadPlistFromByteStreamToTypePropertyTree(const typeByteStream& bytes,
                                                           typeProperty& tree);
  static int32_t WriteTypePropertyTreeToPlistFile(const std::wstring& path, const typeProperty& tree);
  static int32_t WriteTypePropertyTreeToPlistByteStream(typeByteStream& bytes, const typeProperty& tree);

  // Keyed archives: read, each archive reference becomes the map {"\sCFUID": index}; written,
  // each such map becomes an archive reference again. No module reads a product's archive: the
  // reader takes the file its caller names, through a link at the name too.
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
  static int32_t CF_GetPListDate(const std::wstring& path, const std::wstring& key, typeTime& out,
                                 LinkPolicy links = LinkPolicy::NoFollow);
  // The creation date of a file or folder, in local terms to the second.
  static int32_t CF_GetFileCreationDate(std::string path, typeTime& out);

  // ---- property-list value queries ----

  // The value of one top-level key of a dictionary property-list file, as text: a string whole,
  // a boolean "1" or "0", a date in the user's locale's short date form, a number in the plain
  // number style. 0 with `value` set; -1 (funnel) with `value` untouched for an unreadable file,
  // a root that is not a dictionary, a missing key or a value of another type (array, dictionary,
  // data), and for a path or key of more than 511 UTF-8 bytes or a key beyond ASCII.
  static int32_t CF_GetPListInfo(const std::wstring& path, const std::wstring& key, std::wstring& value,
                                 LinkPolicy links = LinkPolicy::NoFollow);
  // Follows the dictionary keys of "PLIST_PATH_KEY" (joined by "|") down the property-list file
  // "PLIST_PATH_FILE" and sets `out` to the last key's value, read by "PLIST_TYPE_KEY": "INTEGER"
  // as an integer, "STRING", "BOOLEAN" and "FLOAT" as the text without its tag. 0, or the code
  // of the failing step (-4, -6, -32, -1, ...) with `out` untouched; -3 for a null argument or a
  // key path that names no key. The file is a product's: a link at its name is not followed (-1).
  // Funnel.
  static int32_t GetValueFromPlistByDirectPath(const typeProperty* in, typeProperty* out);

  // ---- application lookup, bundle map and system facts ----

  // The path of the application bundle that declares `bundleId`: from LaunchServices, or from the
  // bundle map when LaunchServices knows nothing. 0 with the path; -1 otherwise (path untouched),
  // and -1 with the path emptied for a bundle under "/Volumes/". As root only a bundle root
  // trusts is answered (see LaunchServices.h): where none declares it, the answer is -1, as if
  // nothing were installed. What it took and passed over is noted in CBundleLookupRecord. Funnel.
  static int32_t LS_GetAppPathByAppId(std::wstring bundleId, std::wstring& path);
  // The path from the bundle map only: 0, or -6 with the path untouched. Noted as
  // LS_GetAppPathByAppId is. No funnel.
  static int32_t GetAppPathInApplicationsByBundleId(const std::wstring& bundleId, std::wstring& path);
  // Empties and refills the bundle map from the application bundles under /Applications (four
  // levels deep; a bundle's own content is not searched, so a bundle inside another is never
  // mapped); folders that cannot be read and bundles without an identifier are skipped. When two
  // bundles declare one identifier, the one walked last stays. As root a bundle root does not
  // trust (CFileUtils::IsTrustedBundle) is never mapped. 0 (funnel).
  static int32_t Impl_Helper_PopulateBundleMap();
  // The bundle identifier of the default handler of a URL scheme, or of the web browser when the
  // scheme has none. 0; -3 for a scheme that cannot be made a string; -1. Funnel.
  static int32_t LS_GetDefaultAppBundleIdByURLScheme(const std::wstring& scheme, std::wstring& bundleId);
  // Makes `bundleId` the scheme's default handler. Always 0.
  static int32_t LS_SetDefaultAppBundleIdForURLScheme(const std::wstring& scheme, const std::wstring& bundleId);
  // Home folder, user id and group id (each pointer may be null) of the user logged in at the
  // console. -1 with the home folder empty when nobody is logged in or the home is not under
  // "/Users". Funnel.
  static int32_t GetCurrentLoggedInUserInfo(std::wstring& home, int32_t* userId, int32_t* groupId);
  // HTTP and HTTPS internet passwords of the keychain. remove false: appends each item's server,
  // lowercased, to `hosts`. remove true: deletes each item modified within [second, first] (a
  // time of year 0 leaves its side open) whose server contains a non-empty entry of `hosts` (any
  // case). 0 (also when there is no keychain), or -1 when a deletion failed or the search broke
  // off. No funnel.
  static int32_t DeleteKeyChainsForPasswords(typeTime first, typeTime second, std::vector<std::wstring>& hosts,
                                             bool remove);
  // The path held in an old-style base64 file reference ("Volume:Users:x" gives "/Users/x").
  // 0, or -1 (funnel) when none is found.
  static int32_t DecodeBase64FirefoxProfilePath(std::wstring encoded, std::wstring& path);

  // ---- product versions from application bundles ----
  // `in` is a vector of maps (one per table row); the first row that gives a version adds it to
  // `out` as one more wide string (addVecVal). 0, or -1 (funnel).

  static int32_t GetProductVersion(const typeProperty& in, typeProperty& out);
  // Like GetProductVersion; a "CFBundleVersion" value after the first is written through the
  // "BUILD_APPEND_FORMAT" text ("%s" replaced) after a blank.
  static int32_t GetProductVersionAppendSymbol(const typeProperty& in, typeProperty& out);
  // Like GetProductVersion over the preference panes in /Library/PreferencePanes/.
  static int32_t GetProductVersionForPrefPane(const typeProperty& in, typeProperty& out);
  // The value of "TPLIST_KEY" in the Info.plist of the first candidate application that passes
  // the primary and secondary conditions; `out` replaced by the text. 0; -1; -4 or -32 from the
  // input reads; -3 for a null argument. Funnel.
  static int32_t GetValueFromPListByCondition(const typeProperty* in, typeProperty* out);
};

// Bundle identifier to application bundle path (UTF-8 both), filled by
// CAppleUtils::Impl_Helper_PopulateBundleMap at start-up and only read afterwards.
extern std::map<std::string, std::string> g_mBundleMap;
