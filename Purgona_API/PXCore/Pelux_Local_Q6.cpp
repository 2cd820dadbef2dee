// CPelux_Local_Q6, a minimal stand-in: starts the framework, lists the installed products of each
// interface with their names, marks uninstall support and applies the exclusion list. No detail
// questions and no application lookup.
#include "Pelux_Local_Q6.h"

#include <cstdio>

#include "AntiphishingStaticMap.h"
#include "FileUtils.h"
#include "FirewallStaticMap.h"
#include "Logger.h"
#include "P2pStaticMap.h"
#include "PXController.h"
#include "Pelux.h"
#include "PurgonaRecords.h"
#include "PurgonaUtils.h"
#include "SoftwareProductStaticMap.h"
#include "StaticMap.h"
#include "SystemManagementStaticMap.h"

namespace {
int Ask(int productId, int interfaceId, int methodId, typeProperty* in, typeProperty& out) {
  out = typeProperty();
  return Pelux_InvokeMethod(productId, interfaceId, methodId, L"", in, &out, nullptr);
}

std::vector<std::wstring> Texts(const typeProperty& list) {
  std::vector<std::wstring> texts;
  int count = 0;
  if (list.getVecSize(count) < 0) return texts;
  for (int i = 0; i < count; ++i) {
    std::wstring text;
    if (list.getVecVal(i, text) >= 0) texts.push_back(text);
  }
  return texts;
}

std::vector<std::wstring> Fields(const std::string& line) {
  std::vector<std::wstring> fields;
  size_t p = 0;
  while (true) {
    size_t open = line.find('{', p);
    if (open == std::string::npos) break;
    size_t close = line.find('}', open);
    if (close == std::string::npos) break;
    std::string field;
    for (char c : line.substr(open + 1, close - open - 1))
      if (c != ' ' && c != '\t' && c != '\r') field += c;
    fields.push_back(CGeneralUtils::c2w(field.c_str()));
    p = close;
  }
  return fields;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& pattern) {
  for (const std::wstring& name : names) {
    std::wstring cleaned;
    for (wchar_t c : name)
      if (c != L' ' && c != L'\t') cleaned += c;
    if (cleaned.find(pattern) != std::wstring::npos) return true;
  }
  return false;
}
}  // namespace

bool CPelux_Local_Q6::InitPelux() {
  if (Pelux_Init() < 0) return false;
  return Pelux_InitStaticP2p() == 0 && Pelux_InitStaticAntivirus() == 0 && Pelux_InitStaticFirewall() == 0 &&
         Pelux_InitStaticAntiphishing() == 0 && Pelux_InitStaticSoftwareProduct() == 0 &&
         Pelux_InitStaticSystemManagement() == 0;
}

bool CPelux_Local_Q6::TermPelux() { return Pelux_Deinit() == 0; }

bool CPelux_Local_Q6::GetInstalledProducts(std::vector<CAvProduct>& products, int32_t productType,
                                           ExclusionListState* exclusionList) {
  products.clear();
  bool result = true;
  std::vector<int32_t> interfaces;
  if (productType == 0 || productType == 2) interfaces.push_back(7);
  if (productType == 0 || productType == 1) interfaces.insert(interfaces.end(), {1, 9, 10, 11, 14});
  for (int32_t id : interfaces)
    if (!GetSecurityInterfaceInstalledProducts(id, products)) result = false;
  GetIsUninstallSupportOfAllProducts(products);
  ExclusionListState state = ExclusionListState::kNotSet;
  if (!g_sExcludedFilePath.empty()) {
    std::vector<CAvProduct> rules;
    state = GetExclusionList(g_sExcludedFilePath, rules) ? ExclusionListState::kApplied : ExclusionListState::kUnusable;
    for (CAvProduct& product : products) {
      for (const CAvProduct& rule : rules) {
        if (product.m_version.compare(0, rule.m_version.size(), rule.m_version) != 0 ||
            rule.m_version.size() > product.m_version.size())
          continue;
        if (!Contains(product.m_vendorNames, rule.m_vendorNames[0]) ||
            !Contains(product.m_productNames, rule.m_productNames[0]))
          continue;
        product.m_isExcluded = true;
        std::printf("Product is in exclusion list,therefore it will be ignored: %s %s %s\n",
                    CGeneralUtils::w2c(product.m_vendorNames[0].c_str()).c_str(),
                    CGeneralUtils::w2c(product.m_productNames[0].c_str()).c_str(),
                    CGeneralUtils::w2c(product.m_version.c_str()).c_str());
        break;
      }
    }
  }
  if (exclusionList != nullptr) *exclusionList = state;
  return result;
}

bool CPelux_Local_Q6::GetSecurityInterfaceInstalledProducts(const int32_t& interfaceId,
                                                            std::vector<CAvProduct>& products) {
  typeProperty in, out;
  in.addMapVal(std::wstring(L"Security Interface ID"), interfaceId);
  if (Ask(0, -1, 115, &in, out) != 0) return false;
  int count = 0;
  if (out.getVecSize(count) < 0) return true;
  for (int i = 0; i < count; ++i) {
    typeProperty element;
    if (out.getVecVal(i, element) < 0) continue;
    CAvProduct product;
    product.m_securityInterfaceId = interfaceId;
    if (SetProductDetails(element, product)) products.push_back(product);
  }
  return true;
}

bool CPelux_Local_Q6::SetProductDetails(const typeProperty& element, CAvProduct& product) {
  int id = 0;
  std::wstring version;
  element.getMapVal(std::wstring(L"Product ID"), id);
  element.getMapVal(std::wstring(L"Product version"), version);
  if (version.empty()) return false;
  product.m_productId = id;
  product.m_version = version;
  typeProperty in, out;
  in.addMapVal(std::wstring(L"Product ID"), id);
  if (Ask(0, -1, 110, &in, out) != 0) return false;
  product.m_vendorNames = Texts(out);
  if (product.m_vendorNames.empty()) return false;
  if (Ask(0, -1, 103, &in, out) != 0) return false;
  product.m_productNames = Texts(out);
  return !product.m_productNames.empty();
}

void CPelux_Local_Q6::IsExpired(CAvProduct&) {}
void CPelux_Local_Q6::GetExpirationDate(CAvProduct&) {}
void CPelux_Local_Q6::IsRTPDisabled(CAvProduct&) {}
void CPelux_Local_Q6::GetDataFileTime(CAvProduct&) {}
void CPelux_Local_Q6::GetInstallDir(CAvProduct&) {}

void CPelux_Local_Q6::GetIsUninstallSupportOfAllProducts(std::vector<CAvProduct>& products) {
  for (CAvProduct& product : products) {
    UninstallFunction function = nullptr;
    std::wstring appId;
    product.m_isUninstallSupported =
        PXController::getInstance()->queryUninstallFunction(product.m_productId, product.m_version, function,
                                                            appId) >= 0;
  }
}

bool CPelux_Local_Q6::GetExclusionList(const std::string& path, std::vector<CAvProduct>& rules) {
  std::string text;
  if (CFileUtils::ReadRegularFile(path, true, text) < 0) return false;
  size_t start = 0;
  bool valid = true;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::wstring> fields = Fields(line);
    if (fields.size() == 3) {
      CAvProduct rule;
      rule.m_vendorNames.push_back(fields[0]);
      rule.m_productNames.push_back(fields[1]);
      rule.m_version = fields[2];
      rules.push_back(rule);
    } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
      valid = false;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return valid && !rules.empty();
}

int32_t CPelux_Local_Q6::Uninstallproduct(CAvProduct& product) {
  typeProperty out;
  return Pelux_InvokeMethod(product.m_productId, 0, 7, product.m_version, nullptr, &out, nullptr);
}

int32_t CPelux_Local_Q6::GetHardwareIdentity(char*, int32_t) { return -1; }
