#include "DbManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "AppleUtils.h"
#include "ArchiveLib.h"
#include "DbTableSet.h"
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

// Caches 0 to 2 and the strings cache are made on first use (few callers use them); the Input
// cache at load time. State: kCachesNone (none to make: unloaded), kCachesPending (to be made
// from the tables below), kCachesMade.
enum { kCachesNone = 0, kCachesPending = 1, kCachesMade = 2 };
std::atomic<int> s_cacheState(kCachesNone);
std::mutex s_cacheLock;
TiXmlNode* s_implForMethodTable = nullptr;
TiXmlNode* s_implementationTable = nullptr;
TiXmlNode* s_methodTable = nullptr;

struct ImplementationEntry {
  int implId;
  uint32_t order;  // in the document, among the rows
  TiXmlNode* row;
};

// The dispatch indexes, keyed by attribute text (as the document holds it, UTF-8). Built by
// dbInit; usable until unloadCaches or dbDeInit.
struct DispatchIndexes {
  std::unordered_map<std::string, DbProductRows> products;
  // The first Implementation row of each ImplId that an id asked for can name (its text is a
  // number as std::to_string writes it), ordered by the id: a sixth of a hash map's memory,
  // one entry for each of the most numerous rows.
  std::vector<ImplementationEntry> implementations;
  std::unordered_map<std::string, std::vector<std::wstring>> moduleNames;
  std::unordered_map<std::string, std::vector<TiXmlNode*>> methods;  // "<SecIntId>,<MethodId>"
  // Values shared by many rows, read once: version windows by their two texts (BottomVer, a NUL
  // byte, TopVer), default inputs by the InputIds text.
  std::unordered_map<std::string, DbVersionWindow> windows;
  std::unordered_map<std::string, typeProperty> inputs;
};
DispatchIndexes* s_indexes = nullptr;
bool s_indexesBuilt = false;
std::atomic<bool> s_useIndexes(true);
const DbProductRows s_noRows;
const std::vector<std::wstring> s_noNames;
const std::vector<TiXmlNode*> s_noNodes;

const wchar_t kArchiveName[] = L"tables";
const wchar_t kArchiveExtension[] = L"dat";
const wchar_t kArchiveFile[] = L"tables.dat";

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

// `candidate` found as the Mac's volumes find it, in any case of its name (TABLES.DAT as
// mkarchive makes it); false, the trail naming each, when several files of one folder name it:
// which one the listing gives first decides nothing.
bool findAnyCase(std::wstring& candidate) {
  std::string found, ambiguity;
  if (CFileUtils::FindNameAnyCase(CStringUtils::WStringToString(candidate), found, ambiguity) ==
      EEXIST) {
    const std::wstring why = std::wstring(kArchiveFile) + L" is ambiguous: " +
                             CStringUtils::StringToWString(ambiguity) +
                             L" each name it; keep one";
    CErrorInfo::addIfError(PRC_ERR_DBINIT, why.c_str(), 0);
    return false;
  }
  candidate = CStringUtils::StringToWString(found);
  return true;
}

// The path of the archive to load: the data-file folder's, else the one beside the running
// program, each in any case of its name. Never the working folder's: a root tool started from a folder another user owns
// would route its calls, and run the programs the rows name, by that user's tables. False when
// neither is there, and when the data-file folder is not an absolute path: the host asked for
// a folder that cannot be used, and tables found elsewhere would only hide that; the trail then
// names the setting.
bool findArchive(std::wstring& path) {
  std::wstring candidate;
  const int32_t inFolder = rtGetDataFilePath(kArchiveName, kArchiveExtension, candidate);
  if (inFolder == PRC_ERR_INVALIDPATH) {
    std::wstring folder;
    rtGetDataFileDir(folder);
    const std::wstring why =
        L"Impl Base Folder \"" + folder + L"\" refused: not an absolute path";
    CErrorInfo::addIfError(PRC_ERR_INVALIDPATH, why.c_str(), 0);
    return false;
  }
  if (inFolder == PRC_OK && !findAnyCase(candidate)) return false;
  if (inFolder == PRC_OK && CFileUtils::IsFilePresent(candidate) == 0) {
    path = candidate;
    return true;
  }
  // The trail names every place looked in, so that a user sees which folder lacks the file
  // (a program's data folder is seldom where its user put the tables).
  const std::wstring inDataFolder = inFolder == PRC_OK ? candidate : std::wstring();
  candidate = kArchiveFile;
  if (CAppleUtils::AppendToExecutablePath(candidate) < 0 || !findAnyCase(candidate)) return false;
  if (CFileUtils::IsFilePresent(candidate) != 0) {
    const int error = errno;
    std::wstring tried = L"\"" + candidate + L"\"";
    if (!inDataFolder.empty() && inDataFolder != candidate) tried = L"\"" + inDataFolder + L"\", " + tried;
    const std::wstring why = std::wstring(kArchiveFile) + L" not found: " + tried +
                             L": " + CStringUtils::StringToWString(std::strerror(error));
    errno = error;  // the trail's "Last Error"
    CErrorInfo::addIfError(PRC_ERR_DBINIT, why.c_str(), 0);
    return false;
  }
  path = candidate;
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

// Whether an integer attribute (`text`, already found, or null) reads as
// CXpathUtils::getAttribute reads it (TinyXML's QueryIntAttribute), without an error; `value`
// is what it reads, 0 on an error. Plain short decimals are read here, anything else by
// TinyXML itself.
bool readsAsInteger(TiXmlElement* row, const char* name, const char* text, int& value) {
  value = 0;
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
  if (row->QueryIntAttribute(name, &number) != TIXML_SUCCESS) return false;
  value = number;
  return true;
}

// Whether `text` (or null) is an integer as std::to_string writes it, the only texts an id
// asked for as a number can match; `value` is that integer.
bool writtenAsInteger(const char* text, int& value) {
  if (text == nullptr) return false;
  const bool negative = text[0] == '-';
  const char* digits = negative ? text + 1 : text;
  if (digits[0] < '0' || digits[0] > '9' || (digits[0] == '0' && (negative || digits[1] != '\0')))
    return false;
  long long number = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || p - digits >= 10) return false;
    number = number * 10 + (*p - '0');
  }
  if (negative) number = -number;
  if (number < INT_MIN || number > INT_MAX) return false;
  value = static_cast<int>(number);
  return true;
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
    return find(make);
  }
  template <class Make>
  const Value& get(const std::string& key, Make make) {
    if (last_ != nullptr && lastText_ == key) return *last_;
    lastText_ = key;
    return find(make);
  }
  std::unordered_map<std::string, Value>& values() { return values_; }

 private:
  template <class Make>
  const Value& find(Make make) {
    auto found = values_.find(lastText_);
    if (found == values_.end()) found = values_.emplace(lastText_, make(lastText_)).first;
    last_ = &found->second;
    return *last_;
  }

  std::unordered_map<std::string, Value> values_;
  std::string lastText_;
  const Value* last_ = nullptr;
};

// A version window as the window test reads it, from its two texts as the windows index keys
// them (a missing attribute is empty text).
DbVersionWindow readWindow(const std::string& texts) {
  const size_t split = texts.find('\0');
  DbVersionWindow window{CSoftwareVersion(CStringUtils::StringToWString(texts.substr(0, split))),
                         CSoftwareVersion(CStringUtils::StringToWString(texts.substr(split + 1))),
                         false, false};
  window.bottomOpen = dbIsOpenBound(window.bottom);
  window.topOpen = dbIsOpenBound(window.top);
  return window;
}

// Default inputs of an InputIds text, read through the Input key cache.
typeProperty readInputs(const std::string& text) {
  typeProperty inputs;
  CDbUtils::getInputs(CStringUtils::StringToWString(text), &inputs);
  return inputs;
}

// Element rows of a table, in document order.
#define FOR_EACH_ROW(row, table)                                                    \
  for (TiXmlElement* row = (table)->FirstChildElement(); row != nullptr;              \
       row = row->NextSiblingElement())

// The ImplForMethod, Implementation and Methods caches and the strings cache.
void makeLazyCaches() {
  // A product's rows usually follow each other: its entries are kept at hand.
  const char* lastProdId = nullptr;
  std::wstring wideProdId;
  std::vector<TiXmlNode*>* cachedRows = nullptr;
  std::vector<std::wstring>* cachedSecIntIds = nullptr;
  const char* lastSecIntId = nullptr;
  FOR_EACH_ROW(row, s_implForMethodTable) {
    const char* prodIdText = attributeText(row, "ProdId");
    const char* prodId = prodIdText != nullptr ? prodIdText : "";
    if (lastProdId == nullptr || std::strcmp(lastProdId, prodId) != 0) {
      lastProdId = prodId;
      wideProdId = CStringUtils::StringToWString(std::string(prodId));
      cachedRows = wideProdId.empty() ? nullptr : &sCacheElem[kCacheImplForMethod][wideProdId];
      cachedSecIntIds = nullptr;
      lastSecIntId = nullptr;
    }
    if (cachedRows != nullptr) cachedRows->push_back(row);
    // Each product's interfaces once, in order of first appearance.
    const char* secIntIdText = attributeText(row, "SecIntId");
    if (secIntIdText != nullptr &&
        (lastSecIntId == nullptr || std::strcmp(lastSecIntId, secIntIdText) != 0)) {
      const std::wstring secIntId = CStringUtils::StringToWString(std::string(secIntIdText));
      if (!secIntId.empty()) {
        if (cachedSecIntIds == nullptr) cachedSecIntIds = &sCacheStr[wideProdId];
        if (std::find(cachedSecIntIds->begin(), cachedSecIntIds->end(), secIntId) ==
            cachedSecIntIds->end())
          cachedSecIntIds->push_back(secIntId);
        lastSecIntId = secIntIdText;
      }
    }
  }

  FOR_EACH_ROW(row, s_implementationTable) {
    std::wstring implId = wideAttribute(row, "ImplId");
    if (!implId.empty()) sCacheElem[kCacheImplementation][std::move(implId)].push_back(row);
  }

  FOR_EACH_ROW(row, s_methodTable) {
    const std::wstring secIntId = wideAttribute(row, "SecIntId");
    const std::wstring methodId = wideAttribute(row, "MethodId");
    if (!secIntId.empty() && !methodId.empty())
      sCacheElem[kCacheMethod][secIntId + L"," + methodId].push_back(row);
  }
}

// Makes the lazily made caches if they are still to be made.
void ensureCaches() {
  if (s_cacheState.load(std::memory_order_acquire) != kCachesPending) return;
  std::lock_guard<std::mutex> hold(s_cacheLock);
  if (s_cacheState.load(std::memory_order_relaxed) != kCachesPending) return;
  makeLazyCaches();
  s_cacheState.store(kCachesMade, std::memory_order_release);
}

// The Input cache and the dispatch indexes from the loaded document, one pass over each table;
// the other caches are left to be made on first use. False when one of the four tables is
// missing or repeated; `faults` then names each such table.
bool buildCachesAndIndexes(std::vector<std::string>& faults) {
  TiXmlElement* tables[kDbRequiredTableCount];
  faults = dbFindRequiredTables(*s_xpathUtils->Document(), tables);
  if (!faults.empty()) return false;
  s_implForMethodTable = tables[kDbImplForMethods];
  s_implementationTable = tables[kDbImplementations];
  s_methodTable = tables[kDbMethods];
  TiXmlNode* const inputTable = tables[kDbInputs];
  std::unique_ptr<DispatchIndexes> indexes(new DispatchIndexes());

  // Inputs first: the indexes read default inputs through this cache.
  FOR_EACH_ROW(row, inputTable) {
    std::wstring inputId = wideAttribute(row, "InputId");
    if (!inputId.empty()) sCacheElem[kCacheInput][std::move(inputId)].push_back(row);
  }

  {
    TextInterner<DbVersionWindow> windows;
    std::string windowTexts;
    TextInterner<typeProperty> inputs;
    const char* lastProdId = nullptr;
    DbProductRows* product = nullptr;
    // The current product's rows gather here and go to it in one piece when the next product
    // begins: lists grown row by row would hold up to twice their rows.
    std::vector<TiXmlNode*> rows;
    std::vector<DbMethodRow> byMethod;
    const auto handOver = [&rows, &byMethod](DbProductRows* to) {
      if (to == nullptr) return;
      to->rows.insert(to->rows.end(), rows.begin(), rows.end());
      if (to->clean) to->byMethod.insert(to->byMethod.end(), byMethod.begin(), byMethod.end());
      rows.clear();
      byMethod.clear();
    };
    FOR_EACH_ROW(row, s_implForMethodTable) {
      if (row->ValueStr() != "ImplForMethod") continue;
      // The attributes the dispatcher reads, in one walk over the row's attributes (an element
      // holds each name once).
      const char* prodId = nullptr;
      const char* secIntIdText = nullptr;
      const char* methodIdText = nullptr;
      const char* bottomText = nullptr;
      const char* topText = nullptr;
      const char* implIdText = nullptr;
      const char* inputIdsText = nullptr;
      for (const TiXmlAttribute* attribute = row->FirstAttribute(); attribute != nullptr;
           attribute = attribute->Next()) {
        const std::string& name = attribute->NameTStr();
        const char* value = attribute->Value();
        if (name == "ProdId") prodId = value;
        else if (name == "SecIntId") secIntIdText = value;
        else if (name == "MethodId") methodIdText = value;
        else if (name == "BottomVer") bottomText = value;
        else if (name == "TopVer") topText = value;
        else if (name == "ImplId") implIdText = value;
        else if (name == "InputIds") inputIdsText = value;
      }
      if (prodId == nullptr) continue;
      if (lastProdId == nullptr || std::strcmp(lastProdId, prodId) != 0) {
        lastProdId = prodId;
        handOver(product);
        product = &indexes->products[prodId];
      }
      rows.push_back(row);
      int secIntId = 0;
      int methodId = 0;
      const bool secRead = readsAsInteger(row, "SecIntId", secIntIdText, secIntId);
      const bool methodRead = readsAsInteger(row, "MethodId", methodIdText, methodId);
      if (!secRead || !methodRead) {
        // Reading such a row reports an error on every call: those products take the rows
        // one by one as the query gives them.
        product->clean = false;
        product->byMethod.clear();
        byMethod.clear();
      }
      if (!product->clean) continue;
      DbMethodRow entry;
      entry.key = dbMethodKey(secIntId, methodId);
      entry.node = row;
      windowTexts.assign(bottomText != nullptr ? bottomText : "");
      windowTexts += '\0';
      windowTexts += topText != nullptr ? topText : "";
      entry.window = &windows.get(windowTexts, readWindow);
      entry.implIdRead = readsAsInteger(row, "ImplId", implIdText, entry.implId);
      entry.inputs = &inputs.get(inputIdsText, readInputs);
      byMethod.push_back(entry);
    }
    handOver(product);
    for (auto& entry : indexes->products)
      std::stable_sort(entry.second.byMethod.begin(), entry.second.byMethod.end(),
                       [](const DbMethodRow& a, const DbMethodRow& b) { return a.key < b.key; });
    // The shared values live as long as the rows that point at them.
    indexes->windows.swap(windows.values());
    indexes->inputs.swap(inputs.values());
  }

  // A clean product is looked at only through its rows by method: its list in document order
  // is let go before the next index is made.
  for (auto& entry : indexes->products)
    if (entry.second.clean) std::vector<TiXmlNode*>().swap(entry.second.rows);

  {
    std::vector<ImplementationEntry>& implementations = indexes->implementations;
    size_t count = 0;
    FOR_EACH_ROW(row, s_implementationTable) ++count;
    implementations.reserve(count);
    uint32_t order = 0;
    FOR_EACH_ROW(row, s_implementationTable) {
      if (row->ValueStr() != "Implementation") continue;
      int implId = 0;
      if (writtenAsInteger(attributeText(row, "ImplId"), implId))
        implementations.push_back(ImplementationEntry{implId, order++, row});
    }
    std::sort(implementations.begin(), implementations.end(),
              [](const ImplementationEntry& a, const ImplementationEntry& b) {
                return a.implId != b.implId ? a.implId < b.implId : a.order < b.order;
              });
    // A later row of an id is not kept.
    implementations.erase(std::unique(implementations.begin(), implementations.end(),
                                      [](const ImplementationEntry& a, const ImplementationEntry& b) {
                                        return a.implId == b.implId;
                                      }),
                          implementations.end());
    implementations.shrink_to_fit();
  }

  FOR_EACH_ROW(row, s_methodTable) {
    if (row->ValueStr() != "Method") continue;
    const char* secIntId = attributeText(row, "SecIntId");
    const char* methodId = attributeText(row, "MethodId");
    // Looked up with two numbers: a text holding "," is never asked for.
    if (secIntId != nullptr && methodId != nullptr)
      indexes->methods[std::string(secIntId) + "," + methodId].push_back(row);
  }

  // Modules have no cache; their table may be missing or repeated, as the query allows.
  std::vector<TiXmlNode*> modules;
  s_xpathUtils->RunXPath(L"/Data/Tables/Modules/Module", modules);
  for (TiXmlNode* row : modules) {
    if (row == nullptr || row->Type() != TiXmlNode::TINYXML_ELEMENT) continue;
    const char* moduleId = attributeText(row, "ModuleId");
    const char* moduleName = attributeText(row, "ModuleName");
    if (moduleId != nullptr && moduleName != nullptr)
      indexes->moduleNames[moduleId].push_back(
          CStringUtils::StringToWString(std::string(moduleName)));
  }

  s_indexes = indexes.release();
  s_indexesBuilt = true;
  s_cacheState.store(kCachesPending, std::memory_order_release);
  return true;
}

#undef FOR_EACH_ROW

// Gives the tables' text back as the document is built from it.
class ArchiveTextReader : public XmlTextReader {
 public:
  explicit ArchiveTextReader(CArchiveText& text) : m_text(text) {}
  void passed(const char* upTo) override { m_text.dropBefore(upTo); }
  const char* whole() override { return m_text.restore() ? m_text.c_str() : nullptr; }

 private:
  CArchiveText& m_text;
};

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

  // The tables' text goes to the parser as the UTF-8 it was stored as, in the decoder's own
  // buffer, and is freed as soon as the document is made.
  // A missing entry is named in the trail by the archive reader.
  const std::wstring tablesEntry = CStringUtils::StringToWString(kDbTablesEntry);
  CArchiveText xml;
  std::unique_ptr<std::wstring> version(new std::wstring());
  {
    CArchiveLib archive(archivePath);
    if (archive.ExtractUtf8CompressedAndEncrypted(tablesEntry, xml, L"", ENCRYPTION_DEFAULT) < 0)
      return PELUX_FUNNEL(PRC_ERR_DBINIT);
    if (archive.ExtractTextCompressedAndEncrypted(CStringUtils::StringToWString(kDbVersionEntry),
                                                  *version, L"", ENCRYPTION_DEFAULT) < 0)
      return PELUX_FUNNEL(PRC_ERR_DBINIT);
  }

  // Tables that are not well-formed XML are named where they go wrong, never read as TinyXML
  // would make them out (a comment holding "--" can hide every table after it).
  std::unique_ptr<TiXmlDocument> document(new TiXmlDocument());
  ArchiveTextReader reader(xml);
  const std::string xmlFault = dbParseTablesText(xml.c_str(), xml.size(), *document, &reader);
  xml.reset();
  s_tcsVersion = version.release();
  s_xpathUtils = new CXpathUtils();
  if (xmlFault.empty()) s_xpathUtils->LoadDocument(document.release());
  initialized = true;

  std::vector<std::string> faults;
  if (!xmlFault.empty())
    faults.push_back("entry " + std::string(kDbTablesEntry) + ": " + xmlFault);
  else
    buildCachesAndIndexes(faults);
  if (!faults.empty()) {
    // The trail names what is wrong, so that the one who made the archive knows what to mend.
    for (const std::string& fault : faults)
      CErrorInfo::addIfError(PRC_ERR_DBINIT,
                             (archivePath + L": " + CStringUtils::StringToWString(fault)).c_str(), 0);
    // Leave nothing half-loaded behind, so that a later dbInit can start afresh.
    unloadCaches();
    releaseDocument();
    return PELUX_FUNNEL(PRC_ERR_DBINIT);
  }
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
  std::lock_guard<std::mutex> hold(s_cacheLock);
  s_cacheState.store(kCachesNone, std::memory_order_release);
  for (NodeCache& cache : sCacheElem) cache.clear();
  sCacheStr.clear();
  return PRC_OK;
}

int dbDoQuery(const std::wstring& query, std::vector<TiXmlNode*>& nodes, int cacheIndex,
              const std::wstring* key) {
  if (cacheIndex >= 0 && key) {
    if (cacheIndex >= kNodeCacheCount) return PRC_ERR_INVALIDARGS;
    if (!initialized) return PRC_ERR_DBINIT;
    ensureCaches();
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
    ensureCaches();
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

int dbIndexedImplementation(int implId, TiXmlNode*& row) {
  row = nullptr;
  if (!initialized || !s_indexes) return PRC_ERR_DBINIT;
  const std::vector<ImplementationEntry>& implementations = s_indexes->implementations;
  const auto found = std::lower_bound(
      implementations.begin(), implementations.end(), implId,
      [](const ImplementationEntry& entry, int id) { return entry.implId < id; });
  if (found != implementations.end() && found->implId == implId) row = found->row;
  return PRC_OK;
}

void DbProductRows::methodRows(int secIntId, int methodId, const DbMethodRow*& first,
                               const DbMethodRow*& last) const {
  const uint64_t key = dbMethodKey(secIntId, methodId);
  struct KeyLess {
    bool operator()(const DbMethodRow& row, uint64_t k) const { return row.key < k; }
    bool operator()(uint64_t k, const DbMethodRow& row) const { return k < row.key; }
  };
  const auto range = std::equal_range(byMethod.begin(), byMethod.end(), key, KeyLess());
  first = byMethod.data() + (range.first - byMethod.begin());
  last = byMethod.data() + (range.second - byMethod.begin());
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
