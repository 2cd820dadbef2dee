// Catalog methods: registration, the helpers they share, the version texts and secure deletion.
#include "Catalog.h"

#include "CatalogInternal.h"
#include "DbManager.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "Runtime.h"
#include "StringUtils.h"

namespace Pelux {
namespace catalog {

const wchar_t* const kProductId = L"Product ID";
const wchar_t* const kSecurityInterfaceId = L"Security Interface ID";
const wchar_t* const kMethodId = L"Method ID";
const wchar_t* const kVendorId = L"Vendor ID";
const wchar_t* const kProductName = L"Product name";
const wchar_t* const kSecurityInterfaceName = L"Security Interface name";
const wchar_t* const kMethodName = L"Method name";
const wchar_t* const kVendorName = L"Vendor name";
const wchar_t* const kProductVersion = L"Product version";
const wchar_t* const kTarget = L"TARGET";
const wchar_t* const kMode = L"MODE";

int peekInt(const typeProperty* in, const wchar_t* key, int& value) {
  if (!in) return PRC_ERR_INVALIDARGS;
  return in->getMapVal(std::wstring(key), value);
}

int peekText(const typeProperty* in, const wchar_t* key, std::wstring& value) {
  if (!in) return PRC_ERR_INVALIDARGS;
  return in->getMapVal(std::wstring(key), value);
}

int readInt(const typeProperty* in, const wchar_t* key, int& value) {
  return PELUX_FUNNEL(peekInt(in, key, value));
}

int readText(const typeProperty* in, const wchar_t* key, std::wstring& value) {
  return PELUX_FUNNEL(peekText(in, key, value));
}

std::wstring idLiteral(int id) { return dbXPathLiteral(CStringUtils::I32ToStr(id)); }

std::wstring textLiteral(const std::wstring& text) { return dbXPathLiteral(text); }

int queryTexts(const std::wstring& query, std::vector<std::wstring>& texts) {
  return dbDoQuery(query, texts, -1, nullptr);
}

int queryRows(const std::wstring& query, std::vector<TiXmlNode*>& rows) {
  return dbDoQuery(query, rows, -1, nullptr);
}

void appendAsIntegers(const std::vector<std::wstring>& texts, typeProperty* out) {
  for (const std::wstring& text : texts) out->addVecVal(CStringUtils::StrToI32(text));
}

void appendAsTexts(const std::vector<std::wstring>& texts, typeProperty* out) {
  for (const std::wstring& text : texts) out->addVecVal(text);
}

}  // namespace catalog
}  // namespace Pelux

using namespace Pelux::catalog;

namespace {

// The framework's own version text.
const wchar_t* const kModuleVersion = L"3.6.7336.2";

}  // namespace

extern "C" {

int Pelux_InitStaticPeluxCore() {
  struct Entry {
    const wchar_t* name;
    ImplementationFunction function;
  };
  // Byte-wise ascending names.
  static const Entry kMethods[] = {
      {L"IPeluxCore_GetVelmoraModuleVersion", IPeluxCore_GetVelmoraModuleVersion},
      {L"Pelux_CreateCapReport", Pelux_CreateCapReport},
      {L"Pelux_FindInstalledProductsImplementingInterface",
       Pelux_FindInstalledProductsImplementingInterface},
      {L"Pelux_FindProductsImplementingInterface", Pelux_FindProductsImplementingInterface},
      {L"Pelux_FindProductsImplementingInterfaceMethod",
       Pelux_FindProductsImplementingInterfaceMethod},
      {L"Pelux_FindSecurityInterfaceImplementedForProduct",
       Pelux_FindSecurityInterfaceImplementedForProduct},
      {L"Pelux_GetAllMethodsInSecurityInterface", Pelux_GetAllMethodsInSecurityInterface},
      {L"Pelux_GetAllSecurityInterfaces", Pelux_GetAllSecurityInterfaces},
      {L"Pelux_GetCapabilityReportForProduct", Pelux_GetCapabilityReportForProduct},
      {L"Pelux_GetDatFileVersions", Pelux_GetDatFileVersions},
      {L"Pelux_GetMethodDescription", Pelux_GetMethodDescription},
      {L"Pelux_GetMethodIdForName", Pelux_GetMethodIdForName},
      {L"Pelux_GetMethodNameForId", Pelux_GetMethodNameForId},
      {L"Pelux_GetModuleVersion", Pelux_GetModuleVersion},
      {L"Pelux_GetNamesForProductId", Pelux_GetNamesForProductId},
      {L"Pelux_GetNamesForVendorId", Pelux_GetNamesForVendorId},
      {L"Pelux_GetProductIdForName", Pelux_GetProductIdForName},
      {L"Pelux_GetSecurityInterfaceIdForName", Pelux_GetSecurityInterfaceIdForName},
      {L"Pelux_GetSecurityInterfaceNameForSecurityInterfaceId",
       Pelux_GetSecurityInterfaceNameForSecurityInterfaceId},
      {L"Pelux_GetVendorIdForName", Pelux_GetVendorIdForName},
      {L"Pelux_GetVendorIdForProductId", Pelux_GetVendorIdForProductId},
      {L"Pelux_GetVendorNamesForProductId", Pelux_GetVendorNamesForProductId},
      {L"Pelux_SecureDelete", Pelux_SecureDelete},
  };
  for (const Entry& entry : kMethods)
    Pelux::rtLdrItemAddressStaticAdd(L"PeluxCore", entry.name,
                                     reinterpret_cast<void*>(entry.function));
  return PRC_OK;
}

int IPeluxCore_GetVelmoraModuleVersion(int, int, int, const Pelux::CSoftwareVersion*,
                                       typeProperty*, typeProperty* out) {
  if (!out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring version;
  if (CGeneralUtils::GetVelmoraVersion(version) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out->setVal(version);
  return PRC_OK;
}

int Pelux_GetModuleVersion(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                           typeProperty* out) {
  if (out) out->setVal(kModuleVersion);
  return PRC_OK;
}

int Pelux_GetDatFileVersions(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                             typeProperty* out) {
  std::wstring version;
  if (out && Pelux::getTablesVersion(version) >= 0) out->addMapVal(L"tables.dat", version);
  return PRC_OK;
}

int Pelux_SecureDelete(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* in,
                       typeProperty*) {
  // A failed read reports the method's own code; the read's code is not recorded.
  std::wstring target;
  if (peekText(in, kTarget, target) < 0) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int mode = 0;
  if (peekInt(in, kMode, mode) < 0) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (CFileUtils::SecureDelete(target, mode) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

}  // extern "C"
