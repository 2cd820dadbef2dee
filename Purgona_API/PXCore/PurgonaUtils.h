// The uninstaller's own utility class: text conversions, small tests, the uninstall-script
// runner, the exclusion-list rules and the application lookup. A global class apart from the
// library's Pelux::CGeneralUtils.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AvProduct.h"
#include "FileUtils.h"

// Password of the uninstall-script archive; from the build settings, never logged.
extern std::string g_sUninstallScriptPassword;

class CGeneralUtils {
 public:
  // Extracts the script of the key (and its companions) into a private folder, runs it with
  // administrator privileges and removes the folder again: 0 success, -1 the script failed or
  // could not run, -4 the key is not a plain name or its script could not be extracted. A
  // failure prints one line on standard output and in the log, before "system error!" when
  // there is one, naming what failed and why: "Uninstall script <key> not run: <Script.zip
  // path> has no entry <key>" (or the archive's refusal as root, or its fault: "...: not a zip
  // archive"), "Uninstall script <key> failed: /usr/bin/osascript ended with status 3" (or
  // "cannot be run: No such file or directory", "was ended by signal 9").
  static int32_t UninstallProduct(const std::string& key);
  // Extracts key, key.py and dockutil (the last two when present) from the archive into the
  // folder open as folderFd at folder; each file made 0700. True when every present entry came out.
  // As root the archive is read only when root alone can change it (see CZipArchive); a refusal
  // is logged as "archive refused as root: <why>" and extracts nothing.
  static bool ExtractZipFileToString(const std::string& key, const std::string& folder, int folderFd);
  // The same without logging: false with the reason in `why` ("no script archive set:
  // initializationVariable was not given", the refusal as "archive refused as root: <why>", the
  // archive's fault, the entry missing or damaged).
  static bool ExtractZipFileToString(const std::string& key, const std::string& folder, int folderFd,
                                     std::string& why);

  static std::string i2a(int32_t value);
  static int32_t a2i(const char* text);
  // UTF-8 conversions; "" for null and for text that cannot be converted.
  static std::string w2c(const wchar_t* text);
  static std::wstring c2w(const char* text);
  // A product's name as UTF-8, as the exclusion list matches it and every line and record of
  // the uninstaller shows it: a unit that is no character (half of a surrogate pair) becomes
  // U+FFFD, where w2c would give "" for the whole name.
  static std::string NarrowName(const std::wstring& name);
  // The first of the names as NarrowName gives it; "" when there is none.
  static std::string FirstName(const std::vector<std::wstring>& names);
  static bool IsNumber(const std::string& text);
  static bool isRoot();
  static int32_t IsFilePresent(const std::string& path);
  static int32_t AreFilesPresent(const std::vector<std::string>& paths);

  // ---- exclusion list ----
  // A blank is any Unicode White_Space character (the ASCII ones, U+00A0 that Option-Space
  // types, the typographic spaces U+2000-U+200A, U+3000 and the rest) or the invisible U+200B
  // or U+FEFF, found by its UTF-8 bytes; every other byte, one that is not UTF-8 included, stays.
  // Removes leading and trailing blanks in place; returns a copy of the result.
  static std::string Trim(std::string& text);
  // The text without any blank: both sides of a match, the rule's fields and the product's
  // names, are compared so.
  static std::string PX_StringClean(std::string text);
  // Parses a rule line "{vendor}{product}{version}" (text outside the braces ignored); fills
  // the rule and returns true only when the line holds exactly three fields, each UTF-8 text
  // without a NUL byte.
  static bool GetProductInfoFromLine(std::string line, CAvProduct& rule);
  // The same; on false `why` says what keeps the line from being a rule, to follow "line N"
  // in the list's message ("is no rule: its vendor field is not UTF-8 (byte \xFF at column 6)").
  static bool ParseRuleLine(const std::string& line, CAvProduct& rule, std::string& why);
  // The line as a message shows it on a UTF-8 terminal, escaped as every outside text is
  // (CStringUtils::Escaped): a byte that is not part of UTF-8 text or a control character (a NUL
  // included) written as \xHH, so the user sees which byte to mend and the line moves no cursor.
  static std::string ShownLine(const std::string& line);
  // Whether the cleaned pattern occurs in (substring) or equals one of the cleaned names. A
  // name that is no valid text (a lone surrogate) is compared with that unit replaced, never
  // as an empty name.
  static bool IsCleanedStringInVectorEx(const std::vector<std::wstring>& names, std::string pattern,
                                        bool substring);
  // Whether the rule names the product: its vendor pattern occurs in one of the product's vendor
  // names and its product pattern in one of its product names or of the names detected before
  // its bundle's name replaced one. A rule without both patterns names nothing.
  static bool RuleNamesProduct(const CAvProduct& rule, const CAvProduct& product);
  // Whether `version` is among the versions the rule's version names: the rule's numbers
  // (digit runs, read as the uninstall table reads versions) begin the version's numbers, or
  // the version's text begins with the rule's, where the rule's last number may go on (10.6
  // names 10.6.3, 10.06.3, 10.6a and 10.60, not 10.7 or 10). An empty rule version names every
  // version.
  static bool IsVersionNamedByRule(const std::wstring& ruleVersion, const std::wstring& version);
  // The first rule that names the product and its version, or null.
  static const CAvProduct* FirstRuleMatching(const std::vector<CAvProduct>& rules, const CAvProduct& product);
  // Whether a rule names the product and its version.
  static bool IsProductIncludedInExclusionList(const std::vector<CAvProduct>& rules,
                                               const CAvProduct& product);
  // A product's text (its version, a status text) and its first name as the console and the
  // log show them, escaped (CStringUtils::Escaped): names and versions come from bundles and
  // files that other users may have written.
  static std::string Shown(const std::wstring& text);
  static std::string ShownFirst(const std::vector<std::wstring>& names);
  // The rule as the list's messages show it: <vendor><product><version>, each field escaped.
  static std::string RuleText(const CAvProduct& rule);
  // The rule as a list writes it, {vendor}{product}{version} (its blanks gone, as the list reads
  // it; each field escaped), so that a rule named in the project's own lines can be copied into a
  // list and means the same there.
  static std::string RuleAsListed(const CAvProduct& rule);
  // Marks (and announces) every complete product that a rule matches.
  static void IsExcluded(const std::vector<CAvProduct>& rules, std::vector<CAvProduct>& products);

  // ---- application lookup ----
  // The first application bundle below the start folder (which must end with "/"; empty:
  // "/Applications/") whose CFBundleIdentifier contains the identifier or is contained in it;
  // as root the first such bundle root trusts, never one it does not (CTrustedBundleChoice).
  // Empty when none. Follows no link and enters at most the library's tree depth.
  static std::string FindAppPath(const std::string& bundleId, const std::string& startFolder);
  // A bundle a search met: its path and identifier, or why its identifier could not be read
  // (`unread.path` empty when it was).
  struct ScannedBundle {
    std::string path;
    std::string id;
    PassedOverBundle unread;
  };
  // The bundles below each start folder searched, in search order: one listing of many products
  // searches each start folder once.
  using AppBundleScans = std::map<std::string, std::vector<ScannedBundle>>;
  // FindAppPath answered from `scans`, searching a start folder only the first time it is asked;
  // with `passedOver`, every bundle met before the one taken that was not taken, with why.
  static std::string FindAppPath(const std::string& bundleId, const std::string& startFolder,
                                 AppBundleScans& scans, std::vector<PassedOverBundle>* passedOver = nullptr);
  // The CFBundleName of the bundle at the path, as UTF-8; empty when there is none.
  static std::string FindName(std::string path);
};
