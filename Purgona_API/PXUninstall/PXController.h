// The uninstall controller: for a framework product id and an installed version it names the
// uninstall function and the bundle identifier of the product's application. The database is
// filled once from the uninstall table; version ranges are tested component by component.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every uninstall function takes an untyped pointer it never reads; negative results are failures.
typedef int32_t (*UninstallFunction)(void*);

// One table entry: a version range [bottom, top) with its uninstall function and bundle id.
class PXVersionUninstall {
 public:
  PXVersionUninstall(const std::wstring& bottomVersion, const std::wstring& topVersion,
                     UninstallFunction uninstallFunc, const std::wstring& appID);

  // Parses both bounds and the version afresh; true when the version lies in the range.
  bool boundsContain(const std::wstring& version) const;
  // Whether the range holds at least one version an exclusion rule's version names (its numbers
  // begin the version's, or its text begins the version's text; an empty one names any version),
  // by the same component rules as boundsContain.
  bool boundsMeetRule(const std::wstring& ruleVersion) const;
  // Every run of ASCII digits, in order, as its decimal value; the rest is skipped. A run past the
  // 32-bit range reads as the largest 32-bit value (saturating), so more digits never read less.
  // The one reader of version numbers: the table's ranges and the exclusion rules both use it.
  static std::vector<int32_t> convertVersionToVector(const std::wstring& version);
  // Comparisons over the longer vector, a missing component counting as 0.
  static bool isWithinBottomBound(const std::vector<int32_t>& bound, const std::vector<int32_t>& parts);
  static bool isWithinTopBound(const std::vector<int32_t>& top, const std::vector<int32_t>& parts);
  static bool isEqualToBound(const std::vector<int32_t>& bound, const std::vector<int32_t>& parts);

  UninstallFunction getUninstallFunc() const { return m_uninstallFunc; }
  std::wstring getAppID() const { return m_appID; }

  std::wstring m_bottomVersion;
  std::wstring m_topVersion;
  std::wstring m_appID;
  UninstallFunction m_uninstallFunc;
};

typedef std::map<int32_t, std::vector<PXVersionUninstall>> PXDatabaseMap;

class PXDatabase {
 public:
  // Runs every fill function of the uninstall table once, in table order; always 0.
  int32_t loadDatabase();
  // 0 with both outputs set for the first entry of the id containing the version, else -2.
  int32_t queryDatabase(int32_t& productId, std::wstring& version, UninstallFunction& uninstallFunc,
                        std::wstring& appID);

  PXDatabaseMap m_entries;
};

// Process-wide singleton; the uninstaller's fronts use it under their one lock (PurgonaCoreLock).
class PXController {
 public:
  static PXController* getInstance();
  static void destroyInstance();

  int32_t init();
  int32_t deinit();
  int32_t queryUninstallFunction(int32_t& productId, std::wstring& version,
                                 UninstallFunction& uninstallFunc, std::wstring& appID);

  PXDatabase m_database;
  static PXController* m_Instance;
};

// Options of the uninstaller core; it holds nothing yet.
class PXUninstallOptions {
 public:
  PXUninstallOptions() {}
  ~PXUninstallOptions() {}
};
