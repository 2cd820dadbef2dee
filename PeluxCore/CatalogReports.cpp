// Catalog methods that report implementation rows, the capabilities of a product version, the
// methods of an interface and the description of one method.
#include <string>
#include <vector>

#include "Catalog.h"
#include "CatalogInternal.h"
#include "ErrorInfo.h"
#include "GeneralUtils.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"
#include "XPathUtils.h"

using namespace Pelux::catalog;

namespace {

const wchar_t* const kImplRows = L"/Data/Tables/ImplementationsForMethods/ImplForMethod";
const wchar_t* const kMethodRows = L"/Data/Tables/Methods/Method";

int intAttribute(TiXmlNode* row, const wchar_t* name) {
  int value = 0;
  // A missing or non-numeric attribute reads as 0.
  if (CXpathUtils::getAttribute(row, name, value) < 0) value = 0;
  return value;
}

// The text of the row's first child element of that name: its first child node's value, ""
// when there is no such element or it is empty.
std::wstring childText(TiXmlNode* row, const char* name) {
  if (!row) return std::wstring();
  const TiXmlElement* child = row->FirstChildElement(name);
  if (!child) return std::wstring();
  const TiXmlNode* first = child->FirstChild();
  if (!first || !first->Value()) return std::wstring();
  return CStringUtils::StringToWString(std::string(first->Value()));
}

}  // namespace

extern "C" {

int Pelux_CreateCapReport(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                          typeProperty* out) {
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<TiXmlNode*> rows;
  const int rc = queryRows(kImplRows, rows);
  if (rc < 0) return PELUX_FUNNEL(rc);

  // Only a row that repeats the row directly before it is left out.
  int lastProduct = 0, lastInterface = 0, lastMethod = 0;
  std::wstring lastBottom, lastTop;
  for (TiXmlNode* row : rows) {
    const int product = intAttribute(row, L"ProdId");
    const int secInt = intAttribute(row, L"SecIntId");
    const int method = intAttribute(row, L"MethodId");
    const std::wstring bottom = CXpathUtils::getAttribute(row, L"BottomVer");
    const std::wstring top = CXpathUtils::getAttribute(row, L"TopVer");
    const bool repeat = product == lastProduct && secInt == lastInterface &&
                        method == lastMethod && bottom == lastBottom && top == lastTop;
    if (!repeat) {
      typeProperty report;
      report.addMapVal(kProductId, product);
      report.addMapVal(kSecurityInterfaceId, secInt);
      report.addMapVal(kMethodId, method);
      report.addMapVal(L"Bottom version", bottom.c_str());
      report.addMapVal(L"Top version", top.c_str());
      out->addVecVal(report);
    }
    lastProduct = product;
    lastInterface = secInt;
    lastMethod = method;
    lastBottom = bottom;
    lastTop = top;
  }
  return PRC_OK;
}

int Pelux_GetCapabilityReportForProduct(int, int, int, const Pelux::CSoftwareVersion*,
                                        typeProperty* in, typeProperty* out) {
  int prodId = 0;
  std::wstring versionText;
  if (readInt(in, kProductId, prodId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (readText(in, kProductVersion, versionText) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  std::vector<TiXmlNode*> rows;
  const int rc =
      PELUX_FUNNEL(queryRows(std::wstring(kImplRows) + L"[@ProdId=" + idLiteral(prodId) + L"]", rows));
  if (rc >= 0) {
    // Both bounds inclusive; a row is open only when both bound texts are exactly "0".
    const Pelux::CSoftwareVersion version(versionText);
    for (TiXmlNode* row : rows) {
      const std::wstring bottom = CXpathUtils::getAttribute(row, L"BottomVer");
      const std::wstring top = CXpathUtils::getAttribute(row, L"TopVer");
      const bool open = bottom == L"0" && top == L"0";
      const Pelux::CSoftwareVersionRange window{Pelux::CSoftwareVersion(bottom),
                                                Pelux::CSoftwareVersion(top)};
      if (!open && !window.IsContaining(version)) continue;
      typeProperty capability;
      capability.addMapVal(kSecurityInterfaceId, intAttribute(row, L"SecIntId"));
      capability.addMapVal(kMethodId, intAttribute(row, L"MethodId"));
      out->addVecVal(capability);
    }
  }
  CGeneralUtils::RemoveDuplicates(*out);
  return rc;
}

int Pelux_GetAllMethodsInSecurityInterface(int, int, int, const Pelux::CSoftwareVersion*,
                                           typeProperty* in, typeProperty* out) {
  int secIntId = 0;
  if (readInt(in, kSecurityInterfaceId, secIntId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> methods;
  const int rc = PELUX_FUNNEL(queryTexts(
      std::wstring(kMethodRows) + L"[@SecIntId=" + idLiteral(secIntId) + L"]/@MethodId", methods));
  if (rc < 0) return rc;
  appendAsIntegers(methods, out);
  return PRC_OK;
}

int Pelux_GetMethodDescription(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                               typeProperty* out) {
  int secIntId = 0;
  int methodId = 0;
  if (readInt(in, kSecurityInterfaceId, secIntId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (readInt(in, kMethodId, methodId) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  std::vector<TiXmlNode*> rows;
  const int rc = queryRows(std::wstring(kMethodRows) + L"[@SecIntId=" + idLiteral(secIntId) +
                               L" and @MethodId=" + idLiteral(methodId) + L"]",
                           rows);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (rows.empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  if (rows.size() > 1) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  TiXmlNode* row = rows.front();
  out->addMapVal(L"Method name", CXpathUtils::getAttribute(row, L"MethodName"));
  out->addMapVal(L"Input signature", CXpathUtils::getAttribute(row, L"SignatureIn"));
  out->addMapVal(L"Output signature", CXpathUtils::getAttribute(row, L"SignatureOut"));
  out->addMapVal(L"Method brief description", childText(row, "BriefDesc"));
  out->addMapVal(L"Method description", childText(row, "Desc"));
  out->addMapVal(L"Method return", CXpathUtils::getAttribute(row, L"Return"));
  return PRC_OK;
}

}  // extern "C"
