// CPelux_Local_Q6: the one place where the uninstaller talks to the framework. It starts the
// framework and registers every module, asks which security and peer-to-peer products are
// installed, fills one CAvProduct per product, marks uninstall support and exclusions, and
// stops the framework again. Every question is a synchronous Pelux_InvokeMethod on the
// caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AvProduct.h"
#include "Property.h"

// What became of the exclusion list (g_sExcludedFilePath) during one detection.
enum class ExclusionListState {
  kNotSet,    // no list is set: nothing to protect
  kApplied,   // the list was read and its rules were applied
  kUnusable,  // a list is set but is missing, invalid or empty: nothing was marked, so the
              // caller must not uninstall anything on the strength of this detection
  // The list was read and applied, but a rule of it names no product in the tables (marked
  // m_namesNoProduct): a listing stands, a removal must not go ahead, since what the user wrote
  // the rule to keep it does not keep.
  kRuleNamesNoProduct,
};

class CPelux_Local_Q6 {
 public:
  CPelux_Local_Q6() {}
  ~CPelux_Local_Q6() {}

  // Pelux_Init and the six module registrations; true on success.
  bool InitPelux();
  // Pelux_Deinit; true when it returned 0.
  bool TermPelux();

  // Replaces the list with the detected products of the type (0 all, 1 security products,
  // 2 peer-to-peer clients), marks uninstall support and exclusions. False when the question
  // failed for at least one interface. exclusionList, when given, receives the list's state.
  bool GetInstalledProducts(std::vector<CAvProduct>& products, int32_t productType,
                            ExclusionListState* exclusionList = nullptr);
  // Appends the products detected under one interface.
  bool GetSecurityInterfaceInstalledProducts(const int32_t& interfaceId,
                                             std::vector<CAvProduct>& products);
  // Fills the record from one element of the installed-products answer; true when it is
  // complete enough to keep.
  bool SetProductDetails(const typeProperty& element, CAvProduct& product);
  // The vendor and product names the framework's tables give the id, read as detection reads
  // them, into `names`; false when the tables give no vendor or no product name. Installed or not.
  bool GetProductNames(int32_t productId, CAvProduct& names);

  void IsExpired(CAvProduct& product);
  void GetExpirationDate(CAvProduct& product);
  void IsRTPDisabled(CAvProduct& product);
  void GetDataFileTime(CAvProduct& product);
  void GetInstallDir(CAvProduct& product);

  // Looks every record up in the uninstall table and finds the supported products' bundles.
  void GetIsUninstallSupportOfAllProducts(std::vector<CAvProduct>& products);
  // Reads the exclusion list's rules; true when the file was read, every non-blank line was a
  // rule and at least one rule was found. A list saved as UTF-16 or UTF-32, or holding a NUL
  // byte, is refused whole; a field that is not UTF-8 makes its line illegal. As root the list
  // is read only where root trusts it (CFileUtils::ReadRegularFileRootTrusts), else refused
  // naming why.
  // Each rule that names no product the tables know (KnownProducts) and none of `detected` (by
  // CGeneralUtils::RuleNamesProduct, the test that marks products: a detected product is named
  // by its bundle's name as well) is named, on standard output and in the log ("line N: <line>
  // names no product in the tables; it protects nothing"), instead of the echo of the rules that
  // do, and kept, marked m_namesNoProduct with its line in m_listLine. Both uninstall fronts
  // read a list through this one reader.
  bool GetExclusionList(const std::string& path, std::vector<CAvProduct>& rules,
                        const std::vector<CAvProduct>& detected = std::vector<CAvProduct>());
  // The rules of the exclusion list the last detection applied; empty when none was applied.
  const std::vector<CAvProduct>& ExclusionRules() const { return m_exclusionRules; }

  // Asks the framework itself to uninstall the product (method 7 of interface 0).
  int32_t Uninstallproduct(CAvProduct& product);
  // Copies the machine's hardware identity into the buffer, cut to size - 1 bytes.
  int32_t GetHardwareIdentity(char* buffer, int32_t size);

 private:
  // The vendor and product names, as detection reads them, of every product a rule can match:
  // each product the framework's tables list under an interface detection asks (what detection
  // can report) and each product of the uninstall table (whose functions a rule guards). False
  // when the tables could not be asked (the framework is not started): nothing can then be said
  // of what a rule names.
  bool KnownProducts(std::vector<CAvProduct>& known);
  // Kept past the detection: the removal guards every uninstall function the rules name, also
  // of products that were not detected.
  std::vector<CAvProduct> m_exclusionRules;
};
