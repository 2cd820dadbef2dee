// Catalog methods that find which products implement an interface or a method, which interfaces
// a product version implements and which products of an interface are installed.
#include <string>
#include <vector>

#include "Catalog.h"
#include "CatalogInternal.h"
#include "DbManager.h"
#include "DbUtils.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "PlistFilesRun.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"
#include "XPathUtils.h"

using namespace Pelux::catalog;

namespace {

const wchar_t* const kImplRows = L"/Data/Tables/ImplementationsForMethods/ImplForMethod";

// Appends the distinct ProdId texts of the query, as integers, to `out`.
int appendDistinctProducts(const std::wstring& query, typeProperty* out) {
  std::vector<std::wstring> products;
  const int rc = queryTexts(query, products);
  CGeneralUtils::RemoveDuplicates(products);
  if (rc < 0) return PELUX_FUNNEL(rc);
  appendAsIntegers(products, out);
  return PRC_OK;
}

}  // namespace

extern "C" {

int Pelux_FindProductsImplementingInterface(int, int, int, const Pelux::CSoftwareVersion*,
                                            typeProperty* in, typeProperty* out) {
  int secIntId = 0;
  if (readInt(in, kSecurityInterfaceId, secIntId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return appendDistinctProducts(
      std::wstring(kImplRows) + L"[@SecIntId=" + idLiteral(secIntId) + L"]/@ProdId", out);
}

int Pelux_FindProductsImplementingInterfaceMethod(int, int, int, const Pelux::CSoftwareVersion*,
                                                  typeProperty* in, typeProperty* out) {
  int secIntId = 0;
  int methodId = 0;
  if (readInt(in, kSecurityInterfaceId, secIntId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (readInt(in, kMethodId, methodId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return appendDistinctProducts(std::wstring(kImplRows) + L"[@SecIntId=" + idLiteral(secIntId) +
                                    L" and @MethodId=" + idLiteral(methodId) + L"]/@ProdId",
                                out);
}

int Pelux_FindSecurityInterfaceImplementedForProduct(int, int, int,
                                                     const Pelux::CSoftwareVersion*,
                                                     typeProperty* in, typeProperty* out) {
  int prodId = 0;
  if (readInt(in, kProductId, prodId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The version is optional: without one every row of the product counts.
  std::wstring versionText;
  if (peekText(in, kProductVersion, versionText) < 0) versionText.clear();
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  // The product's rows come from the per-product row cache.
  const std::wstring key = CStringUtils::I32ToStr(prodId);
  std::vector<TiXmlNode*> rows;
  if (dbDoQuery(std::wstring(kImplRows) + L"[@ProdId=" + idLiteral(prodId) + L"]", rows, 0,
                &key) < 0)
    return PELUX_FUNNEL(PRC_ERR_DBACCESS);

  const Pelux::CSoftwareVersion version(versionText);
  for (TiXmlNode* row : rows) {
    if (!versionText.empty() && !Pelux::dbRowVersionHolds(row, version)) continue;
    out->addVecVal(CStringUtils::StrToI32(CXpathUtils::getAttribute(row, L"SecIntId")));
  }
  return PRC_OK;
}

int Pelux_FindInstalledProductsImplementingInterface(int productId, int, int,
                                                     const Pelux::CSoftwareVersion* version,
                                                     typeProperty* in, typeProperty* out) {
  // The product finder below reads and checks the same key.
  int secIntId = 0;
  peekInt(in, kSecurityInterfaceId, secIntId);

  typeProperty products;
  const int found =
      PELUX_FUNNEL(Pelux_FindProductsImplementingInterface(productId, -1, 102, version, in,
                                                           &products));
  if (found < 0) return found;
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  int count = 0;
  const int counted = products.getVecSize(count);
  if (counted < 0) return counted;

  const Pelux::CSoftwareVersion noVersion;
  // Every product's lookups in one round: what root trusts is looked at once, not once a product.
  const CLookupRound round;
  for (int i = 0; i < count; ++i) {
    int product = 0;
    if (products.getVecVal(i, product) < 0) continue;

    // The product's own version method answers with one version text per installed copy. The
    // bundles its lookups take and pass over are noted against the product, so that a caller
    // can say which bundle a version was read from.
    typeProperty versions;
    int asked = 0;
    {
      CBundleLookupRecord::Scope noted(product);
      asked = Pelux_InvokeMethod(product, 0, 3, L"", nullptr, &versions, nullptr);
    }
    if (asked < 0) continue;

    int versionCount = 0;
    if (versions.getVecSize(versionCount) < 0) continue;
    typeProperty entry;
    for (int v = 0; v < versionCount; ++v) {
      std::wstring installed;
      if (versions.getVecVal(v, installed) < 0) continue;
      entry.addMapVal(kProductId, product);
      entry.addMapVal(kProductVersion, installed.c_str());

      typeProperty interfaces;
      Pelux_FindSecurityInterfaceImplementedForProduct(product, -1, 116, &noVersion, &entry,
                                                       &interfaces);
      int interfaceCount = 0;
      interfaces.getVecSize(interfaceCount);
      for (int k = 0; k < interfaceCount; ++k) {
        int implemented = 0;
        if (interfaces.getVecVal(k, implemented) >= 0 && implemented == secIntId) {
          out->addVecVal(entry);
          break;
        }
      }
    }
  }
  return PRC_OK;
}

}  // extern "C"
