// Method invocation entry and error reporting of the C interface.
#include <cstring>
#include <string>
#include <vector>

#include "CallbackController.h"
#include "DbManager.h"
#include "Dispatcher.h"
#include "ErrorInfo.h"
#include "LogUtils.h"
#include "StringUtils.h"
#include "XPathUtils.h"
#include "WideCString.h"

using Pelux::CCallbackController;

extern "C" {

int Pelux_InvokeMethod(int productId, int securityInterfaceId, int methodId,
                       const std::wstring& productVersion, typeProperty* input,
                       typeProperty* output, typeInvocationArgs* args) {
  CErrorInfo::clear();
  CLogUtils* log = CLogUtils::getInstance();
  log->Log(L"InvokeMethod... In progress", 2);

  if (args != nullptr && args->getTimeout() >= 1) {
    return PELUX_FUNNEL(CCallbackController::getInstance()->createTimeoutInvoke(
        productId, securityInterfaceId, methodId, productVersion, input, output, args));
  }
  if (args != nullptr && args->getCallback() != nullptr) {
    return PELUX_FUNNEL(CCallbackController::getInstance()->createCallbackInvoke(
        productId, securityInterfaceId, methodId, productVersion, input, output, args));
  }

  log->Log(L"Calling idDispatch", 3);
  const int result = PELUX_FUNNEL(Pelux::dispatchWithDefaults(
      productId, securityInterfaceId, methodId, productVersion, input, output, args));
  return PELUX_FUNNEL(result);
}

int Pelux_NoStlInvokeMethod(int productId, int securityInterfaceId, int methodId,
                            const wchar_t** productVersion, typeProperty* input,
                            typeProperty* output, typeInvocationArgs* args) {
  if (productVersion == nullptr) {
    CErrorInfo::clear();
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  }
  const std::wstring version =
      *productVersion == nullptr || **productVersion == L'\0' ? L"0" : *productVersion;
  return Pelux_InvokeMethod(productId, securityInterfaceId, methodId, version, input, output,
                            args);
}

int Pelux_GetLastErrorInfo(int& code, std::wstring& text) {
  CErrorInfo::toString(code, text);
  CErrorInfo::clear();
  return PRC_OK;
}

int Pelux_NoStlGetLastErrorInfo(int& code, wchar_t** text) {
  if (text == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring trail;
  const int result = PELUX_FUNNEL(Pelux_GetLastErrorInfo(code, trail));
  if (result >= 0) *text = Pelux::NewWideCString(trail);
  return result;
}

int Pelux_GetErrorDescription(int code, std::wstring& description) {
  std::vector<std::wstring> descriptions;
  const std::wstring query = L"/Data/Tables/Errors/Error[@ErrorCode=" +
                             Pelux::dbXPathLiteral(CStringUtils::I32ToStr(code)) +
                             L"]/@ErrorDesc";
  const int queried = Pelux::dbDoQuery(query, descriptions, -1, nullptr);
  if (queried < 0) return queried;
  if (descriptions.empty()) return PRC_ERR_NOT_FOUND;
  if (descriptions.size() > 1) return PRC_ERR_GENERAL;
  description = descriptions.front();
  return PRC_OK;
}

int Pelux_NoStlGetErrorDescription(int code, wchar_t** description) {
  if (description == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  const int result = PELUX_FUNNEL(Pelux_GetErrorDescription(code, text));
  if (result >= 0) *description = Pelux::NewWideCString(text);
  return result;
}

int Pelux_GetMethodParameterSignature(int securityInterfaceId, int methodId,
                                      std::wstring& signatureIn, std::wstring& signatureOut) {
  CErrorInfo::clear();
  std::vector<TiXmlNode*> queriedRows;
  const std::vector<TiXmlNode*>* methods = &queriedRows;
  int queried;
  if (Pelux::dbIndexesInUse()) {
    queried = Pelux::dbIndexedMethods(securityInterfaceId, methodId, methods);
  } else {
    const std::wstring query =
        L"/Data/Tables/Methods/Method[@SecIntId=" +
        Pelux::dbXPathLiteral(CStringUtils::I32ToStr(securityInterfaceId)) + L" and @MethodId=" +
        Pelux::dbXPathLiteral(CStringUtils::I32ToStr(methodId)) + L"]";
    queried = Pelux::dbDoQuery(query, queriedRows, -1, nullptr);
  }
  if (queried < 0) return PELUX_FUNNEL(queried);
  if (methods->empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  if (methods->size() > 1) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  CLogUtils::getInstance()->Log(L"CXpathUtils: get method's input/output signatures", 3);
  signatureIn = CXpathUtils::getAttribute(methods->front(), L"SignatureIn");
  signatureOut = CXpathUtils::getAttribute(methods->front(), L"SignatureOut");
  return PRC_OK;
}

int Pelux_NoStlGetMethodParameterSignature(int securityInterfaceId, int methodId,
                                           wchar_t** signatureIn, wchar_t** signatureOut) {
  if (signatureIn == nullptr || signatureOut == nullptr)
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring in;
  std::wstring out;
  const int result =
      PELUX_FUNNEL(Pelux_GetMethodParameterSignature(securityInterfaceId, methodId, in, out));
  if (result >= 0) {
    *signatureIn = Pelux::NewWideCString(in);
    *signatureOut = Pelux::NewWideCString(out);
  }
  return result;
}

}  // extern "C"
