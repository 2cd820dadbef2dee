// Catalog methods that translate between the ids and the names of products, vendors, security
// interfaces and methods, and list every security interface.
#include <string>
#include <vector>

#include "Catalog.h"
#include "CatalogInternal.h"
#include "ErrorInfo.h"
#include "GeneralUtils.h"
#include "StringUtils.h"
#include "XPathUtils.h"

using namespace Pelux::catalog;

namespace {

const std::wstring kProducts = L"/Data/Tables/Products/Product";
const std::wstring kVendors = L"/Data/Tables/Vendors/Vendor";
const std::wstring kInterfaces = L"/Data/Tables/SecurityInterfaces/SecurityInterface";
const std::wstring kMethods = L"/Data/Tables/Methods/Method";

// One value looked up: runs the attribute query (repeats removed when `distinct`) and sets
// `outKey` to the first text, as an integer when `asInteger`. -6 when nothing is selected.
int lookUpOne(const std::wstring& query, bool distinct, typeProperty* out, const wchar_t* outKey,
              bool asInteger) {
  std::vector<std::wstring> texts;
  const int rc = queryTexts(query, texts);
  if (distinct) CGeneralUtils::RemoveDuplicates(texts);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (texts.empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  if (asInteger)
    out->addMapVal(outKey, CStringUtils::StrToI32(texts.front()));
  else
    out->addMapVal(outKey, texts.front().c_str());
  return PRC_OK;
}

// Reads the id input `key`, then looks one value up with the query made from the id.
int lookUpById(typeProperty* in, typeProperty* out, const wchar_t* key,
               const std::wstring& before, const std::wstring& after, bool distinct,
               const wchar_t* outKey, bool asInteger) {
  int id = 0;
  if (readInt(in, key, id) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return lookUpOne(before + idLiteral(id) + after, distinct, out, outKey, asInteger);
}

// Reads the name input `key`, then looks one value up with the query made from the name, which
// enters the query only as a quoted literal.
int lookUpByName(typeProperty* in, typeProperty* out, const wchar_t* key,
                 const std::wstring& before, const std::wstring& after, bool distinct,
                 const wchar_t* outKey) {
  std::wstring name;
  if (readText(in, key, name) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return lookUpOne(before + textLiteral(name) + after, distinct, out, outKey, true);
}

// Reads the id input `key` and appends every text the query made from it selects.
// `absent` is the result when nothing is selected.
int listById(typeProperty* in, typeProperty* out, const wchar_t* key, const std::wstring& before,
             const std::wstring& after, int absent) {
  int id = 0;
  if (readInt(in, key, id) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> texts;
  const int rc = queryTexts(before + idLiteral(id) + after, texts);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (texts.empty()) return PELUX_FUNNEL(absent);
  appendAsTexts(texts, out);
  return PRC_OK;
}

}  // namespace

extern "C" {

int Pelux_GetVendorIdForProductId(int, int, int, const Pelux::CSoftwareVersion*,
                                  typeProperty* in, typeProperty* out) {
  return lookUpById(in, out, kProductId, kProducts + L"[@ProdId=", L"]/@VendorId", true,
                    kVendorId, true);
}

int Pelux_GetNamesForProductId(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                               typeProperty* out) {
  return listById(in, out, kProductId, kProducts + L"[@ProdId=", L"]/@ProdName", PRC_OK);
}

int Pelux_GetProductIdForName(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                              typeProperty* out) {
  return lookUpByName(in, out, kProductName, kProducts + L"[@ProdName=", L"]/@ProdId", true,
                      kProductId);
}

int Pelux_GetSecurityInterfaceNameForSecurityInterfaceId(int, int, int,
                                                         const Pelux::CSoftwareVersion*,
                                                         typeProperty* in, typeProperty* out) {
  return lookUpById(in, out, kSecurityInterfaceId, kInterfaces + L"[@SecIntId=",
                    L"]/@SecIntName", false, kSecurityInterfaceName, false);
}

int Pelux_GetSecurityInterfaceIdForName(int, int, int, const Pelux::CSoftwareVersion*,
                                        typeProperty* in, typeProperty* out) {
  return lookUpByName(in, out, kSecurityInterfaceName, kInterfaces + L"[@SecIntName=",
                      L"]/@SecIntId", false, kSecurityInterfaceId);
}

int Pelux_GetMethodNameForId(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                             typeProperty* out) {
  int secIntId = 0;
  int methodId = 0;
  if (readInt(in, kSecurityInterfaceId, secIntId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (readInt(in, kMethodId, methodId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> names;
  const int rc = queryTexts(kMethods + L"[@SecIntId=" + idLiteral(secIntId) +
                                L" and @MethodId=" + idLiteral(methodId) + L"]/@MethodName",
                            names);
  if (rc < 0) return PELUX_FUNNEL(rc);
  // An unknown method is no error here: nothing is written.
  if (!names.empty()) out->addMapVal(kMethodName, names.front().c_str());
  return PRC_OK;
}

int Pelux_GetMethodIdForName(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                             typeProperty* out) {
  std::wstring name;
  if (readText(in, kMethodName, name) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<TiXmlNode*> rows;
  const int rc = queryRows(kMethods + L"[@MethodName=" + textLiteral(name) + L"]", rows);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (rows.empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  for (TiXmlNode* row : rows) {
    int secIntId = 0;
    int methodId = 0;
    // A missing or non-numeric attribute reads as 0.
    if (CXpathUtils::getAttribute(row, L"SecIntId", secIntId) < 0) secIntId = 0;
    if (CXpathUtils::getAttribute(row, L"MethodId", methodId) < 0) methodId = 0;
    typeProperty ids;
    ids.addMapVal(kSecurityInterfaceId, secIntId);
    ids.addMapVal(kMethodId, methodId);
    out->addVecVal(ids);
  }
  return PRC_OK;
}

int Pelux_GetVendorNamesForProductId(int, int, int, const Pelux::CSoftwareVersion*,
                                     typeProperty* in, typeProperty* out) {
  int prodId = 0;
  if (readInt(in, kProductId, prodId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  std::vector<std::wstring> vendorIds;
  int pending = PELUX_FUNNEL(
      queryTexts(kProducts + L"[@ProdId=" + idLiteral(prodId) + L"]/@VendorId", vendorIds));
  if (pending >= 0) {
    for (const std::wstring& vendorId : vendorIds) {
      // The vendor id comes from the tables as text and still enters the query as a literal.
      std::vector<std::wstring> names;
      pending = PELUX_FUNNEL(
          queryTexts(kVendors + L"[@VendorId=" + textLiteral(vendorId) + L"]/@VendorName", names));
      if (!names.empty()) out->addVecVal(names.front());
    }
  }
  int count = 0;
  out->getVecSize(count);
  if (count == 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  return pending;
}

int Pelux_GetNamesForVendorId(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                              typeProperty* out) {
  return listById(in, out, kVendorId, kVendors + L"[@VendorId=", L"]/@VendorName",
                  PRC_ERR_NOT_FOUND);
}

int Pelux_GetVendorIdForName(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                             typeProperty* out) {
  return lookUpByName(in, out, kVendorName, kVendors + L"[@VendorName=", L"]/@VendorId", true,
                      kVendorId);
}

int Pelux_GetAllSecurityInterfaces(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                                   typeProperty* out) {
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> ids;
  const int rc = PELUX_FUNNEL(queryTexts(kInterfaces + L"/@SecIntId", ids));
  if (rc < 0) return rc;
  appendAsIntegers(ids, out);
  return PRC_OK;
}

}  // extern "C"
