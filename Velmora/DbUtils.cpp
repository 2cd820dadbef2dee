#include "DbUtils.h"

#include <vector>

#include "DbManager.h"
#include "ErrorInfo.h"
#include "LogUtils.h"
#include "StringUtils.h"
#include "XPathUtils.h"

namespace Pelux {

namespace {

const int kInputCache = 3;

std::wstring inputRowsQuery(const std::wstring& inputId) {
  return L"/Data/Tables/Inputs/Input[@InputId=" + dbXPathLiteral(inputId) + L"]";
}

// Adds InputName -> InputValue of every row to the map.
void addInputRows(const std::vector<TiXmlNode*>& rows, typeProperty& inputs) {
  for (TiXmlNode* row : rows)
    inputs.addMapVal(CXpathUtils::getAttribute(row, L"InputName"),
                     CXpathUtils::getAttribute(row, L"InputValue"));
}

}  // namespace

// A table version bound; "0" (also empty or 0.0) leaves that end of the window open.
bool dbIsOpenBound(const CSoftwareVersion& bound) { return bound == CSoftwareVersion(L"0"); }

bool dbVersionWindowHolds(const CSoftwareVersion& bottom, bool bottomOpen,
                          const CSoftwareVersion& top, bool topOpen,
                          const CSoftwareVersion& version) {
  const bool belowTop = topOpen || top > version;
  const bool fromBottom = bottomOpen || bottom <= version;
  return belowTop && fromBottom;
}

bool dbRowVersionHolds(TiXmlNode* row, const CSoftwareVersion& version) {
  const CSoftwareVersion bottom(CXpathUtils::getAttribute(row, L"BottomVer"));
  const CSoftwareVersion top(CXpathUtils::getAttribute(row, L"TopVer"));
  return dbVersionWindowHolds(bottom, dbIsOpenBound(bottom), top, dbIsOpenBound(top), version);
}

bool dbRowMatchesMethod(TiXmlNode* row, int secIntId, int methodId,
                        const CSoftwareVersion& version) {
  int rowSecIntId = 0;
  int rowMethodId = 0;
  CXpathUtils::getAttribute(row, L"SecIntId", rowSecIntId);
  CXpathUtils::getAttribute(row, L"MethodId", rowMethodId);
  if (rowSecIntId != secIntId || rowMethodId != methodId) return false;
  return dbRowVersionHolds(row, version);
}

int CDbUtils::getInputs(const std::wstring& inputIds, typeProperty* inputs) {
  if (!inputs) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int result = PRC_ERR_NOT_FOUND;
  for (const std::wstring& id : CStringUtils::Separate(inputIds, L",")) {
    std::vector<TiXmlNode*> rows;
    result = PELUX_FUNNEL(dbDoQuery(inputRowsQuery(id), rows, kInputCache, &id));
    if (result >= 0) addInputRows(rows, *inputs);
  }
  return result;
}

int CDbUtils::getInputsForMethod(int prodId, int secIntId, int methodId,
                                 const CSoftwareVersion* version, const typeProperty* /*in*/,
                                 typeProperty* out) {
  if (!version || !out) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  // The product's matching rows in document order: from the indexes when they are in use (the
  // rows of a product whose rows all read cleanly straight by interface and method), else by
  // querying the document.
  std::vector<std::wstring> inputLists;
  const bool indexed = dbIndexesInUse();
  int result = PRC_OK;
  std::vector<TiXmlNode*> queried;
  const std::vector<TiXmlNode*>* rows = &queried;  // the rows still to filter one by one
  if (indexed) {
    const DbProductRows* product = nullptr;
    result = PELUX_FUNNEL(dbIndexedProductRows(prodId, product));
    if (result < 0) return result;
    if (!product->clean) {
      rows = &product->rows;
    } else {
      const DbMethodRow* first = nullptr;
      const DbMethodRow* last = nullptr;
      product->methodRows(secIntId, methodId, first, last);
      for (const DbMethodRow* row = first; row != last; ++row)
        if (dbVersionWindowHolds(row->window->bottom, row->window->bottomOpen, row->window->top,
                                 row->window->topOpen, *version))
          inputLists.push_back(CXpathUtils::getAttribute(row->node, L"InputIds"));
    }
  } else {
    const std::wstring query = L"/Data/Tables/ImplementationsForMethods/ImplForMethod[@ProdId=" +
                               dbXPathLiteral(CStringUtils::I32ToStr(prodId)) + L"]";
    result = PELUX_FUNNEL(dbDoQuery(query, queried, -1, nullptr));
    if (result < 0) return result;
  }
  for (TiXmlNode* row : *rows)
    if (dbRowMatchesMethod(row, secIntId, methodId, *version))
      inputLists.push_back(CXpathUtils::getAttribute(row, L"InputIds"));
  if (inputLists.empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);

  CLogUtils* log = CLogUtils::getInstance();
  for (const std::wstring& list : inputLists) {
    typeProperty inputs;
    for (const std::wstring& id : CStringUtils::Separate(list, L",")) {
      std::vector<TiXmlNode*> inputRows;
      // The Input rows of the id: the load-time cache holds the same rows the query selects.
      result = indexed ? PELUX_FUNNEL(dbDoQuery(std::wstring(), inputRows, kInputCache, &id))
                       : PELUX_FUNNEL(dbDoQuery(inputRowsQuery(id), inputRows, -1, nullptr));
      log->Log(L"Input ID: %ls", 3, id.c_str());
      if (result >= 0) {
        log->Log(L"Got Input Value", 3);
        addInputRows(inputRows, inputs);
      }
    }
    out->addVecVal(inputs);
  }
  return result;
}

}  // namespace Pelux
