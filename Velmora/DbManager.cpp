#include "DbManager.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>

#include "AppleUtils.h"
#include "ArchiveLib.h"
#include "DbUtils.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "Property.h"
#include "Runtime.h"
#include "StringUtils.h"
#include "XPathUtils.h"

namespace Pelux {

namespace {

typedef hash_map<std::wstring, std::vector<TiXmlNode*>> NodeCache;
typedef hash_map<std::wstring, std::vector<std::wstring>> StringCache;

const int kNodeCacheCount = 4;
enum { kCacheImplForMethod = 0, kCacheImplementation = 1, kCacheMethod = 2, kCacheInput = 3 };

// The loaded tables. Written by dbInit and dbDeInit only.
bool initialized = false;
CXpathUtils* s_xpathUtils = nullptr;
std::wstring* s_tcsVersion = nullptr;
NodeCache sCacheElem[kNodeCacheCount];
StringCache sCacheStr;

// The dispatch indexes, keyed by attribute text (as the document holds it, UTF-8). Built by
// dbInit after the key caches; usable until unloadCaches or dbDeInit.
struct DispatchIndexes {
  std::unordered_map<std::string, DbProductRows> products;
  std::unordered_map<std::string, std::vector<TiXmlNode*>> implementations;
  std::unordered_map<std::string, std::vector<std::wstring>> moduleNames;
  std::unordered_map<std::string, std::vector<TiXmlNode*>> methods;  // "<SecIntId>,<MethodId>"
  // Values shared by many rows, read once: version bounds (with whether they are open) by
  // their text, default inputs by the InputIds text.
  std::unordered_map<std::string, std::pair<CSoftwareVersion, bool>> bounds;
  std::unordered_map<std::string, typeProperty> inputs;
};
DispatchIndexes* s_indexes = nullptr;
bool s_indexesBuilt = false;
std::atomic<bool> s_useIndexes(true);
const DbProductRows s_noRows;
const std::vector<TiXmlNode*> s_noNodes;
const std::vector<std::wstring> s_noNames;

const wchar_t kArchiveName[] = L"tables";
const wchar_t kArchiveExtension[] = L"dat";
const wchar_t kArchiveFile[] = L"tables.dat";
const wchar_t kTablesEntry[] = L"tables_mac.xml";
const wchar_t kVersionEntry[] = L"VERSION";

// Releases the document and the version text and clears the loaded flag (caches untouched).
void releaseDocument() {
  if (s_xpathUtils) {
    s_xpathUtils->UnloadXml();
    delete s_xpathUtils;
    s_xpathUtils = nullptr;
  }
  delete s_tcsVersion;
  s_tcsVersion = nullptr;
  initialized = false;
}

// The path of the archive to load: the data-file folder's, the working folder's or the one
// beside the executable, whichever exists first. False when none does.
bool findArchive(std::wstring& path) {
  std::wstring dataDir;
  std::wstring folder;
  if (rtGetDataFileDir(dataDir) >= 0) {
    std::wstring drive, name, extension;
    rtSplitPath(dataDir, drive, folder, name, extension);
  }
  std::wstring candidate;
  if (folder.empty())
    candidate = kArchiveFile;
  else
    rtCombinePath(L"", folder, kArchiveName, kArchiveExtension, candidate);
  if (CFileUtils::IsFilePresent(candidate) == 0) {
    path = candidate;
    return true;
  }
  candidate = kArchiveFile;
  if (CFileUtils::IsFilePresent(candidate) == 0) {
    path = candidate;
    return true;
  }
  candidate = kArchiveFile;
  if (CAppleUtils::AppendToExecutablePath(candidate) < 0) return false;
  if (CFileUtils::IsFilePresent(candidate) != 0) return false;
  path = candidate;
  return true;
}

// The one element /Data/Tables/<table>, or null when there is none or more than one.
TiXmlNode* tableNode(const wchar_t* table) {
  std::vector<TiXmlNode*> nodes;
  if (s_xpathUtils->RunXPath(std::wstring(L"/Data/Tables/") + table, nodes) < 0) return nullptr;
  return nodes.size() == 1 ? nodes[0] : nullptr;
}

// The element rows of a table, in document order. False when the table is missing or repeated.
bool tableRows(const wchar_t* table, std::vector<TiXmlNode*>& rows) {
  rows.clear();
  TiXmlNode* node = tableNode(table);
  if (!node) return false;
  std::vector<TiXmlNode*> children;
  if (CXpathUtils::getChildren(node, children) < 0) return false;
  for (TiXmlNode* child : children)
    if (child && child->Type() == TiXmlNode::TINYXML_ELEMENT) rows.push_back(child);
  return true;
}

// An attribute's text, or null when the element has none.
const char* attributeText(TiXmlNode* node, const char* name) {
  return static_cast<TiXmlElement*>(node)->Attribute(name);
}

// An attribute's text as a wide string, as CXpathUtils::getAttribute gives it (empty when the
// element has none).
std::wstring wideAttribute(TiXmlNode* node, const char* name) {
  const char* text = attributeText(node, name);
  return text != nullptr ? CStringUtils::StringToWString(std::string(text)) : std::wstring();
}

// Whether an integer attribute reads as CXpathUtils::getAttribute reads it (TinyXML's
// QueryIntAttribute), without an error; `value` is what it reads, 0 on an error. Plain short
// decimals are read here, anything else by TinyXML itself.
bool readsAsInteger(TiXmlNode* node, const char* name, int& value) {
  value = 0;
  const char* text = attributeText(node, name);
  if (text == nullptr) return false;
  const char* digits = text[0] == '-' ? text + 1 : text;
  int count = 0;
  int number = 0;
  while (count < 9 && digits[count] >= '0' && digits[count] <= '9')
    number = number * 10 + (digits[count++] - '0');
  if (count > 0 && digits[count] == '\0') {
    value = text[0] == '-' ? -number : number;
    return true;
  }
  if (static_cast<TiXmlElement*>(node)->QueryIntAttribute(name, &number) != TIXML_SUCCESS)
    return false;
  value = number;
  return true;
}

// The rows of a table named `rowName`: what /Data/Tables/<table>/<rowName> selects when the
// table is there once.
std::vector<TiXmlNode*> namedRows(const std::vector<TiXmlNode*>& rows, const char* rowName) {
  std::vector<TiXmlNode*> named;
  named.reserve(rows.size());
  for (TiXmlNode* row : rows)
    if (row->ValueStr() == rowName) named.push_back(row);
  return named;
}

// The rows of the tables the caches are made from, kept for the dispatch indexes.
struct LoadedTables {
  std::vector<TiXmlNode*> implForMethods;
  std::vector<TiXmlNode*> implementations;
  std::vector<TiXmlNode*> methods;
};

// Fills the four node caches and the strings cache from the loaded document.
bool buildCaches(LoadedTables& tables) {
  std::vector<TiXmlNode*> rows;

  if (!tableRows(L"ImplementationsForMethods", rows)) return false;
  {
    // A product's rows usually follow each other: its entries are kept at hand.
    std::string lastProdId;
    std::wstring wideProdId;
    bool first = true;
    std::vector<TiXmlNode*>* productRows = nullptr;
    std::vector<std::wstring>* productSecIntIds = nullptr;
    for (TiXmlNode* row : rows) {
      const char* prodIdText = attributeText(row, "ProdId");
      const char* prodId = prodIdText != nullptr ? prodIdText : "";
      if (first || lastProdId != prodId) {
        first = false;
        lastProdId = prodId;
        wideProdId = CStringUtils::StringToWString(lastProdId);
        productRows =
            wideProdId.empty() ? nullptr : &sCacheElem[kCacheImplForMethod][wideProdId];
        productSecIntIds = nullptr;
      }
      if (productRows != nullptr) productRows->push_back(row);
      const std::wstring secIntId = wideAttribute(row, "SecIntId");
      if (secIntId.empty()) continue;
      // Each product's interfaces once, in order of first appearance.
      if (productSecIntIds == nullptr) productSecIntIds = &sCacheStr[wideProdId];
      if (std::find(productSecIntIds->begin(), productSecIntIds->end(), secIntId) ==
          productSecIntIds->end())
        productSecIntIds->push_back(secIntId);
    }
  }
  tables.implForMethods = namedRows(rows, "ImplForMethod");

  if (!tableRows(L"Implementations", rows)) return false;
  sCacheElem[kCacheImplementation].reserve(rows.size());
  for (TiXmlNode* row : rows) {
    std::wstring implId = wideAttribute(row, "ImplId");
    if (!implId.empty()) sCacheElem[kCacheImplementation][std::move(implId)].push_back(row);
  }
  tables.implementations = namedRows(rows, "Implementation");

  if (!tableRows(L"Methods", rows)) return false;
  for (TiXmlNode* row : rows) {
    const std::wstring secIntId = wideAttribute(row, "SecIntId");
    const std::wstring methodId = wideAttribute(row, "MethodId");
    if (!secIntId.empty() && !methodId.empty())
      sCacheElem[kCacheMethod][secIntId + L"," + methodId].push_back(row);
  }
  tables.methods = namedRows(rows, "Method");

  if (!tableRows(L"Inputs", rows)) return false;
  for (TiXmlNode* row : rows) {
    std::wstring inputId = wideAttribute(row, "InputId");
    if (!inputId.empty()) sCacheElem[kCacheInput][std::move(inputId)].push_back(row);
  }
  return true;
}

// The element nodes a path without predicates selects, in the order the query gives them.
std::vector<TiXmlNode*> pathElements(const wchar_t* path) {
  std::vector<TiXmlNode*> nodes;
  std::vector<TiXmlNode*> elements;
  if (s_xpathUtils->RunXPath(path, nodes) < 0) return elements;
  for (TiXmlNode* node : nodes)
    if (node && node->Type() == TiXmlNode::TINYXML_ELEMENT) elements.push_back(node);
  return elements;
}

// Values many rows share, read once per distinct text; the last one asked for is kept at hand,
// since neighbouring rows mostly repeat it.
template <class Value>
class TextInterner {
 public:
  template <class Make>
  const Value& get(const char* text, Make make) {
    const char* key = text != nullptr ? text : "";
    if (last_ != nullptr && lastText_ == key) return *last_;
    lastText_ = key;
    auto found = values_.find(lastText_);
    if (found == values_.end()) found = values_.emplace(lastText_, make(lastText_)).first;
    last_ = &found->second;
    return *last_;
  }
  std::unordered_map<std::string, Value>& values() { return values_; }

 private:
  std::unordered_map<std::string, Value> values_;
  std::string lastText_;
  const Value* last_ = nullptr;
};

// A version bound as the window test reads it (a missing attribute is empty text), and whether
// it leaves its side open.
std::pair<CSoftwareVersion, bool> readBound(const std::string& text) {
  const CSoftwareVersion bound(CStringUtils::StringToWString(text));
  return std::make_pair(bound, dbIsOpenBound(bound));
}

// Default inputs of an InputIds text, read through the Input key cache.
typeProperty readInputs(const std::string& text) {
  typeProperty inputs;
  CDbUtils::getInputs(CStringUtils::StringToWString(text), &inputs);
  return inputs;
}

void buildIndexes(const LoadedTables& tables) {
  std::unique_ptr<DispatchIndexes> indexes(new DispatchIndexes());
  TextInterner<std::pair<CSoftwareVersion, bool>> bounds;
  TextInterner<typeProperty> inputs;

  std::string lastProdId;
  DbProductRows* product = nullptr;
  for (TiXmlNode* row : tables.implForMethods) {
    const char* prodId = attributeText(row, "ProdId");
    if (prodId == nullptr) continue;
    if (product == nullptr || lastProdId != prodId) {
      lastProdId = prodId;
      product = &indexes->products[lastProdId];
    }
    product->rows.push_back(row);
    int secIntId = 0;
    int methodId = 0;
    const bool secRead = readsAsInteger(row, "SecIntId", secIntId);
    const bool methodRead = readsAsInteger(row, "MethodId", methodId);
    if (!secRead || !methodRead) {
      // Reading such a row reports an error on every call: those products take the rows one
      // by one as the query gives them.
      product->clean = false;
      product->byMethod.clear();
    }
    if (!product->clean) continue;
    DbMethodRow entry;
    entry.node = row;
    const auto& bottom = bounds.get(attributeText(row, "BottomVer"), readBound);
    entry.bottom = &bottom.first;
    entry.bottomOpen = bottom.second;
    const auto& top = bounds.get(attributeText(row, "TopVer"), readBound);
    entry.top = &top.first;
    entry.topOpen = top.second;
    entry.implIdRead = readsAsInteger(row, "ImplId", entry.implId);
    entry.inputs = &inputs.get(attributeText(row, "InputIds"), readInputs);
    product->byMethod[dbMethodKey(secIntId, methodId)].push_back(entry);
  }

  indexes->implementations.reserve(tables.implementations.size());
  for (TiXmlNode* row : tables.implementations)
    if (const char* implId = attributeText(row, "ImplId"))
      indexes->implementations[implId].push_back(row);

  for (TiXmlNode* row : pathElements(L"/Data/Tables/Modules/Module")) {
    const char* moduleId = attributeText(row, "ModuleId");
    const char* moduleName = attributeText(row, "ModuleName");
    if (moduleId != nullptr && moduleName != nullptr)
      indexes->moduleNames[moduleId].push_back(
          CStringUtils::StringToWString(std::string(moduleName)));
  }

  for (TiXmlNode* row : tables.methods) {
    const char* secIntId = attributeText(row, "SecIntId");
    const char* methodId = attributeText(row, "MethodId");
    // Looked up with two numbers: a text holding "," is never asked for.
    if (secIntId != nullptr && methodId != nullptr)
      indexes->methods[std::string(secIntId) + "," + methodId].push_back(row);
  }

  // The shared values live as long as the rows that point at them.
  indexes->bounds.swap(bounds.values());
  indexes->inputs.swap(inputs.values());
  s_indexes = indexes.release();
  s_indexesBuilt = true;
}

void releaseIndexes() {
  s_indexesBuilt = false;
  delete s_indexes;
  s_indexes = nullptr;
}

}  // namespace

int dbInit() {
  if (initialized) return PELUX_FUNNEL(PRC_ERR_ALREADYINITED);

  std::wstring archivePath;
  if (!findArchive(archivePath)) return PELUX_FUNNEL(PRC_ERR_DBINIT);

  // The tables' text goes to the parser as the UTF-8 it was stored as, and is freed as soon as
  // the document is made.
  std::string xml;
  std::unique_ptr<std::wstring> version(new std::wstring());
  {
    CArchiveLib archive(archivePath);
    if (archive.ExtractUtf8CompressedAndEncrypted(kTablesEntry, xml, L"", ENCRYPTION_DEFAULT) < 0)
      return PELUX_FUNNEL(PRC_ERR_DBINIT);
    if (archive.ExtractTextCompressedAndEncrypted(kVersionEntry, *version, L"",
                                                  ENCRYPTION_DEFAULT) < 0)
      return PELUX_FUNNEL(PRC_ERR_DBINIT);
  }

  s_tcsVersion = version.release();
  s_xpathUtils = new CXpathUtils();
  // A text that does not parse leaves the document without a root; the table lookups below
  // then fail, so the load's own result is not needed here.
  s_xpathUtils->LoadXml(xml.c_str());
  std::string().swap(xml);
  initialized = true;

  LoadedTables tables;
  if (!buildCaches(tables)) {
    // Leave nothing half-loaded behind, so that a later dbInit can start afresh.
    unloadCaches();
    releaseDocument();
    return PELUX_FUNNEL(PRC_ERR_DBINIT);
  }
  buildIndexes(tables);
  return PELUX_FUNNEL(PRC_OK);
}

int dbDeInit() {
  unloadCaches();
  releaseIndexes();
  releaseDocument();
  return PRC_OK;
}

int unloadCaches() {
  // The indexes hold default inputs read through the caches: without the caches the fresh
  // queries answer again.
  s_indexesBuilt = false;
  for (NodeCache& cache : sCacheElem) cache.clear();
  sCacheStr.clear();
  return PRC_OK;
}

int dbDoQuery(const std::wstring& query, std::vector<TiXmlNode*>& nodes, int cacheIndex,
              const std::wstring* key) {
  if (cacheIndex >= 0 && key) {
    if (cacheIndex >= kNodeCacheCount) return PRC_ERR_INVALIDARGS;
    if (!initialized) return PRC_ERR_DBINIT;
    const NodeCache& cache = sCacheElem[cacheIndex];
    NodeCache::const_iterator found = cache.find(*key);
    if (found != cache.end())
      nodes = found->second;
    else
      nodes.clear();
    return PRC_OK;
  }
  if (!s_xpathUtils) return PRC_ERR_DBINIT;
  return s_xpathUtils->RunXPath(query, nodes);
}

int dbDoQuery(const std::wstring& query, std::vector<std::wstring>& values, int cacheIndex,
              const std::wstring* key) {
  if (cacheIndex >= 0 && key) {
    if (cacheIndex != kCacheImplForMethod) return PRC_ERR_INVALIDARGS;
    if (!initialized) return PRC_ERR_DBINIT;
    StringCache::const_iterator found = sCacheStr.find(*key);
    if (found != sCacheStr.end())
      values = found->second;
    else
      values.clear();
    return PRC_OK;
  }
  if (!s_xpathUtils) return PRC_ERR_DBINIT;
  return s_xpathUtils->RunXPath(query, values);
}

bool dbIndexesInUse() { return s_indexesBuilt && s_useIndexes.load(std::memory_order_relaxed); }

void dbUseIndexes(bool use) { s_useIndexes.store(use); }

int dbIndexedProductRows(int productId, const DbProductRows*& product) {
  product = &s_noRows;
  if (!initialized || !s_indexes) return PRC_ERR_DBINIT;
  const auto found = s_indexes->products.find(std::to_string(productId));
  if (found != s_indexes->products.end()) product = &found->second;
  return PRC_OK;
}

int dbIndexedImplementations(int implId, const std::vector<TiXmlNode*>*& rows) {
  rows = &s_noNodes;
  if (!initialized || !s_indexes) return PRC_ERR_DBINIT;
  const auto found = s_indexes->implementations.find(std::to_string(implId));
  if (found != s_indexes->implementations.end()) rows = &found->second;
  return PRC_OK;
}

int dbIndexedModuleNames(int moduleId, const std::vector<std::wstring>*& names) {
  names = &s_noNames;
  if (!initialized || !s_indexes) return PRC_ERR_DBINIT;
  const auto found = s_indexes->moduleNames.find(std::to_string(moduleId));
  if (found != s_indexes->moduleNames.end()) names = &found->second;
  return PRC_OK;
}

int dbIndexedMethods(int secIntId, int methodId, const std::vector<TiXmlNode*>*& rows) {
  rows = &s_noNodes;
  if (!initialized || !s_indexes) return PRC_ERR_DBINIT;
  const auto found =
      s_indexes->methods.find(std::to_string(secIntId) + "," + std::to_string(methodId));
  if (found != s_indexes->methods.end()) rows = &found->second;
  return PRC_OK;
}

int getTablesVersion(std::wstring& version) {
  if (!s_tcsVersion || s_tcsVersion->empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  version = *s_tcsVersion;
  return PRC_OK;
}

std::wstring dbXPathLiteral(const std::wstring& value) {
  if (value.find(L'"') == std::wstring::npos) return L"\"" + value + L"\"";
  if (value.find(L'\'') == std::wstring::npos) return L"'" + value + L"'";
  // Both kinds of quote: runs without a double quote go in double quotes, each double quote
  // in single quotes. The value holds a single quote, so there are at least two pieces.
  std::wstring literal = L"concat(";
  bool first = true;
  std::wstring::size_type start = 0;
  while (start < value.size()) {
    std::wstring piece;
    const std::wstring::size_type quote = value.find(L'"', start);
    if (quote == start) {
      piece = L"'\"'";
      start = quote + 1;
    } else {
      const std::wstring::size_type end = quote == std::wstring::npos ? value.size() : quote;
      piece = L"\"" + value.substr(start, end - start) + L"\"";
      start = end;
    }
    if (!first) literal += L", ";
    literal += piece;
    first = false;
  }
  literal += L")";
  return literal;
}

}  // namespace Pelux
