// CAvProduct: the uninstaller's record of one detected product, which also carries one rule of
// the exclusion list (vendor pattern, product pattern, version prefix).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A plain value: copied whole into and out of the detection lists. As a detected product every
// field but the last two is used; as an exclusion rule only the two name lists (one pattern
// each), m_version and the last two.
// Element 0 of each name list is the vendor and product name every reader uses.
class CAvProduct {
 public:
  std::vector<std::wstring> m_vendorNames;   // every vendor name, in the framework's order
  std::vector<std::wstring> m_productNames;  // every product name, in the framework's order
  // The product names as the framework detected them, kept when the name of the product's
  // application bundle replaces element 0 of m_productNames for display: the exclusion list
  // matches both, so a bundle another user names cannot lift it.
  std::vector<std::wstring> m_detectedProductNames;
  int32_t m_productId = 0;                   // the framework's product id
  int32_t m_securityInterfaceId = 0;         // interface it was detected under: 1, 7, 9, 10, 11, 14
  bool m_isExcluded = false;                 // an exclusion rule matched it
  bool m_isUninstallSupported = false;       // the uninstall table has an entry for id and version
  std::wstring m_version;                    // installed version (a rule: the version prefix)
  std::wstring m_installDir;                 // install folder, then the application path
  // The status texts the product reported; texts, not numbers ("1", "0", "-1", ...), handed to
  // hosts unchanged.
  std::wstring m_isExpired;
  std::wstring m_expirationDate;  // month/day/year without leading zeros, e.g. 7/4/2013
  std::wstring m_isRTPDisabled;
  std::wstring m_daysSinceLastUpdate;
  // As a rule of the exclusion list: whether it names no product the framework's tables know,
  // and then its line as the list's messages show it ("line 3: Keep {intego}{VirusBarrier}{}").
  bool m_namesNoProduct = false;
  std::string m_listLine;
};
