// The dispatcher: from the product's ImplForMethod rows to the run of one implementation.
#include "Dispatcher.h"

#include "Catalog.h"

#include <map>
#include <string>
#include <vector>

#include "DbManager.h"
#include "DbUtils.h"
#include "ErrorInfo.h"
#include "LogUtils.h"
#include "LuaInterface.h"
#include "Runtime.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"
#include "XPathUtils.h"

namespace Pelux {

namespace {

// Implementation ids that mark a method as not supported or not implemented for the product.
const int kNotSupportedMarker = 999999;
const int kNotImplementedMarker = 999998;

// The signature text that switches the input or output check off.
const wchar_t* const kNoSignature = L"<NULL>";

// Registers the built-in catalog methods under the module "PeluxCore".
int registerCatalogMethods() { return Pelux_InitStaticPeluxCore(); }

// Calls a native implementation; an exception escaping it becomes -40.
int runNativeImplementation(ImplementationFunction function, int productId,
                            int securityInterfaceId, int methodId,
                            const CSoftwareVersion* version, typeProperty* input,
                            typeProperty* output) {
  int result;
  try {
    result = function(productId, securityInterfaceId, methodId, version, input, output);
  } catch (...) {
    return PELUX_FUNNEL(PRC_ERR_CRITICAL);
  }
  return PELUX_FUNNEL(result);
}

// One candidate of a call: the table inputs of its (last) matching row, either read for this
// call (own) or kept by the data store's indexes.
struct Candidate {
  typeProperty own;
  const typeProperty* inputs = nullptr;
};

// The candidates of one call by implementation id, ascending.
typedef std::map<int, Candidate> CandidateMap;

// Step 3 of a call: the matching rows of the product, a later row with the same id winning.
void collectCandidates(const std::vector<TiXmlNode*>& rows, int securityInterfaceId,
                       int methodId, const CSoftwareVersion& version, CandidateMap& candidates) {
  for (TiXmlNode* row : rows) {
    if (!dbRowMatchesMethod(row, securityInterfaceId, methodId, version)) continue;

    CLogUtils::getInstance()->Log(L"Found match", 3);
    int implId = 0;
    CXpathUtils::getAttribute(row, L"ImplId", implId);
    Candidate& candidate = candidates[implId];
    candidate.own = typeProperty();
    CDbUtils::getInputs(CXpathUtils::getAttribute(row, L"InputIds"), &candidate.own);
    candidate.inputs = &candidate.own;
  }
}

// The same from the indexes. A product whose rows all read cleanly is looked at only through
// the rows of the interface and method, whose bounds, ids and inputs were read at load time;
// reading them would report nothing, so nothing is lost. Other products go row by row.
void collectIndexedCandidates(const DbProductRows& product, int securityInterfaceId,
                              int methodId, const CSoftwareVersion& version,
                              CandidateMap& candidates) {
  if (!product.clean) {
    collectCandidates(product.rows, securityInterfaceId, methodId, version, candidates);
    return;
  }
  const DbMethodRow* first = nullptr;
  const DbMethodRow* last = nullptr;
  product.methodRows(securityInterfaceId, methodId, first, last);
  for (const DbMethodRow* it = first; it != last; ++it) {
    const DbMethodRow& row = *it;
    const DbVersionWindow& window = *row.window;
    if (!dbVersionWindowHolds(window.bottom, window.bottomOpen, window.top, window.topOpen,
                              version))
      continue;

    CLogUtils::getInstance()->Log(L"Found match", 3);
    int implId = row.implId;
    // An id that does not read as a number is read again, so that it is reported as before.
    if (!row.implIdRead) CXpathUtils::getAttribute(row.node, L"ImplId", implId);
    Candidate& candidate = candidates[implId];
    candidate.own = typeProperty();
    candidate.inputs = row.inputs;
  }
}

// Module name and implementation name of a candidate. False (with the reason in the error
// trail) when the candidate cannot be run: no Implementation row, no readable name or module
// id, or not exactly one module name.
bool resolveImplementation(int implId, std::wstring& moduleName, std::wstring& implName) {
  const bool indexed = dbIndexesInUse();
  TiXmlNode* implementation = nullptr;  // the first Implementation row of the id
  int queried;
  if (indexed) {
    queried = dbIndexedImplementation(implId, implementation);
  } else {
    std::vector<TiXmlNode*> implementations;
    const std::wstring implQuery = L"/Data/Tables/Implementations/Implementation[@ImplId=" +
                                   dbXPathLiteral(CStringUtils::I32ToStr(implId)) + L"]";
    queried = dbDoQuery(implQuery, implementations, -1, nullptr);
    if (!implementations.empty()) implementation = implementations.front();
  }
  if (queried < 0) {
    PELUX_FUNNEL(queried);
    return false;
  }
  if (implementation == nullptr) {
    PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
    return false;
  }

  if (CXpathUtils::getAttribute(implementation, L"ImplName", implName) < 0 || implName.empty()) {
    PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
    return false;
  }
  int moduleId = 0;
  if (CXpathUtils::getAttribute(implementation, L"ModuleId", moduleId) < 0) return false;

  std::vector<std::wstring> queriedNames;
  const std::vector<std::wstring>* moduleNames = &queriedNames;
  int named;
  if (indexed) {
    named = dbIndexedModuleNames(moduleId, moduleNames);
  } else {
    const std::wstring moduleQuery = L"/Data/Tables/Modules/Module[@ModuleId=" +
                                     dbXPathLiteral(CStringUtils::I32ToStr(moduleId)) +
                                     L"]/@ModuleName";
    named = dbDoQuery(moduleQuery, queriedNames, -1, nullptr);
  }
  if (named < 0) {
    PELUX_FUNNEL(named);
    return false;
  }
  if (moduleNames->size() != 1) {
    PELUX_FUNNEL(moduleNames->empty() ? PRC_ERR_NOT_FOUND : PRC_ERR_GENERAL);
    return false;
  }
  moduleName = moduleNames->front();
  return true;
}

// Adds a candidate's table inputs to the caller's input when that is a map or empty; a table
// value replaces the caller's value of the same key.
void mergeTableInputs(const typeProperty& tableInputs, typeProperty* input) {
  if (input == nullptr) return;
  const int kind = input->getType();
  if (kind != 0 && kind != 6) return;
  std::vector<std::wstring> keys;
  if (tableInputs.getMapKeys(keys) < 0) return;
  for (const std::wstring& key : keys) {
    typeProperty value;
    if (tableInputs.getMapVal(key, value) < 0) continue;
    input->addMapVal(key, value);
    CLogUtils::getInstance()->Log(L"Adding DbInput: %ls", 3, key.c_str());
  }
}

// The signature check of a present value: it fails only when the check itself works and
// reports no match.
bool signatureMismatch(typeProperty& value, const std::wstring& signature) {
  bool matches = true;
  return value.verifySignature(signature, matches) >= 0 && !matches;
}

}  // namespace

int dispInit() { return PELUX_FUNNEL(registerCatalogMethods()); }

int idDispatch(int productId, int securityInterfaceId, int methodId,
               const CSoftwareVersion* version, typeProperty* input, typeProperty* output,
               const typeInvocationArgs& /*args*/) {
  CLogUtils* log = CLogUtils::getInstance();
  log->Log(L"idDispatch... In progress.", 2);
  if (version == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  // The product's rows: from the data store's indexes, or from a fresh query.
  const bool indexed = dbIndexesInUse();
  const DbProductRows* product = nullptr;
  std::vector<TiXmlNode*> rows;
  int queried;
  if (indexed) {
    queried = dbIndexedProductRows(productId, product);
  } else {
    const std::wstring rowQuery =
        L"/Data/Tables/ImplementationsForMethods/ImplForMethod[@ProdId=" +
        dbXPathLiteral(CStringUtils::I32ToStr(productId)) + L"]";
    queried = dbDoQuery(rowQuery, rows, -1, nullptr);
  }
  if (queried < 0) return PELUX_FUNNEL(queried);
  log->Log(L"Searching for matching Implementation within Implementations", 3);

  CandidateMap candidates;
  if (indexed)
    collectIndexedCandidates(*product, securityInterfaceId, methodId, *version, candidates);
  else
    collectCandidates(rows, securityInterfaceId, methodId, *version, candidates);
  if (candidates.empty()) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);

  std::wstring signatureIn;
  std::wstring signatureOut;
  const int signatureResult =
      Pelux_GetMethodParameterSignature(securityInterfaceId, methodId, signatureIn, signatureOut);
  if (signatureResult < 0) return PELUX_FUNNEL(signatureResult);

  if (signatureIn != kNoSignature) {
    if (input == nullptr) {
      if (!signatureIn.empty()) return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
    } else if (signatureMismatch(*input, signatureIn)) {
      return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
    }
  }
  if (output == nullptr) {
    if (!signatureOut.empty()) return PELUX_FUNNEL(PRC_ERR_BAD_OUTPUT_PARAMS);
  } else {
    output->clear();
  }

  bool stop = false;
  int markerCode = -1;  // -1: no marker met
  int lastRunResult = PRC_ERR_NOTIMPLEMENTED;
  int currentResult = PRC_OK;
  for (const CandidateMap::value_type& candidate : candidates) {
    if (stop) break;
    const int implId = candidate.first;
    if (implId == kNotSupportedMarker) {
      markerCode = PELUX_FUNNEL(PRC_ERR_NOTSUPPORTED);
      continue;
    }
    if (implId == kNotImplementedMarker) {
      markerCode = PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
      continue;
    }

    std::wstring moduleName;
    std::wstring implName;
    if (!resolveImplementation(implId, moduleName, implName)) continue;

    mergeTableInputs(*candidate.second.inputs, input);

    if (!moduleName.empty() && moduleName[0] == L'$') {
      currentResult = PELUX_FUNNEL(CLuaInterface::GetInstance()->Invoke(
          moduleName, implName, productId, securityInterfaceId, methodId, version, input,
          output));
      lastRunResult = currentResult;
    } else if (implName.find(L'.') == std::wstring::npos) {
      void* address = nullptr;
      if (rtLdrItemAddressStatic(moduleName, implName, address) < 0 || address == nullptr)
        continue;
      currentResult = runNativeImplementation(
          reinterpret_cast<ImplementationFunction>(address), productId, securityInterfaceId,
          methodId, version, input, output);
      lastRunResult = currentResult;
    } else {
      // A name with a "." stands for no code of its own: nothing runs and the call succeeds.
      currentResult = PRC_OK;
    }
    if (currentResult < 0) continue;

    if (signatureOut != kNoSignature) {
      const bool outputFails = output == nullptr ? !signatureOut.empty()
                                                 : signatureMismatch(*output, signatureOut);
      if (outputFails) {
        PELUX_FUNNEL(PRC_ERR_BAD_OUTPUT_PARAMS);
        continue;
      }
    }
    stop = true;
  }

  int result;
  if (stop)
    result = currentResult;
  else if (markerCode != -1)
    result = markerCode;
  else
    result = PELUX_FUNNEL(lastRunResult);
  return PELUX_FUNNEL(result);
}

int dispatchWithDefaults(int productId, int securityInterfaceId, int methodId,
                         const std::wstring& productVersion, typeProperty* input,
                         typeProperty* output, typeInvocationArgs* args) {
  typeProperty* temporaryInput = input == nullptr ? new typeProperty() : nullptr;
  typeProperty* temporaryOutput = output == nullptr ? new typeProperty() : nullptr;
  typeInvocationArgs* temporaryArgs = args == nullptr ? new typeInvocationArgs() : nullptr;
  const CSoftwareVersion version(productVersion.empty() ? std::wstring(L"0") : productVersion);

  const int result = idDispatch(
      productId, securityInterfaceId, methodId, &version,
      input != nullptr ? input : temporaryInput, output != nullptr ? output : temporaryOutput,
      args != nullptr ? *args : *temporaryArgs);

  delete temporaryInput;
  delete temporaryOutput;
  delete temporaryArgs;
  return result;
}

}  // namespace Pelux
