#include "DbManager.h"

#include <memory>

#include "AppleUtils.h"
#include "ArchiveLib.h"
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

// Fills the four node caches and the strings cache from the loaded document.
bool buildCaches() {
  std::vector<TiXmlNode*> rows;

  if (!tableRows(L"ImplementationsForMethods", rows)) return false;
  for (TiXmlNode* row : rows) {
    const std::wstring prodId = CXpathUtils::getAttribute(row, L"ProdId");
    const std::wstring secIntId = CXpathUtils::getAttribute(row, L"SecIntId");
    if (!prodId.empty()) sCacheElem[kCacheImplForMethod][prodId].push_back(row);
    if (!secIntId.empty()) sCacheStr[prodId].push_back(secIntId);
  }

  if (!tableRows(L"Implementations", rows)) return false;
  for (TiXmlNode* row : rows) {
    const std::wstring implId = CXpathUtils::getAttribute(row, L"ImplId");
    if (!implId.empty()) sCacheElem[kCacheImplementation][implId].push_back(row);
  }

  if (!tableRows(L"Methods", rows)) return false;
  for (TiXmlNode* row : rows) {
    const std::wstring secIntId = CXpathUtils::getAttribute(row, L"SecIntId");
    const std::wstring methodId = CXpathUtils::getAttribute(row, L"MethodId");
    if (!secIntId.empty() && !methodId.empty())
      sCacheElem[kCacheMethod][secIntId + L"," + methodId].push_back(row);
  }

  if (!tableRows(L"Inputs", rows)) return false;
  for (TiXmlNode* row : rows) {
    const std::wstring inputId = CXpathUtils::getAttribute(row, L"InputId");
    if (!inputId.empty()) sCacheElem[kCacheInput][inputId].push_back(row);
  }

  for (auto& entry : sCacheStr) CGeneralUtils::RemoveDuplicates(entry.second);
  return true;
}

}  // namespace

int dbInit() {
  if (initialized) return PELUX_FUNNEL(PRC_ERR_ALREADYINITED);

  std::wstring archivePath;
  if (!findArchive(archivePath)) return PELUX_FUNNEL(PRC_ERR_DBINIT);

  std::wstring xml;
  std::unique_ptr<std::wstring> version(new std::wstring());
  {
    CArchiveLib archive(archivePath);
    if (archive.ExtractTextCompressedAndEncrypted(kTablesEntry, xml, L"", ENCRYPTION_DEFAULT) < 0)
      return PELUX_FUNNEL(PRC_ERR_DBINIT);
    if (archive.ExtractTextCompressedAndEncrypted(kVersionEntry, *version, L"",
                                                  ENCRYPTION_DEFAULT) < 0)
      return PELUX_FUNNEL(PRC_ERR_DBINIT);
  }

  s_tcsVersion = version.release();
  s_xpathUtils = new CXpathUtils();
  // A text that does not parse leaves the document without a root; the table lookups below
  // then fail, so the load's own result is not needed here.
  s_xpathUtils->LoadXml(CStringUtils::WStringToString(xml).c_str());
  initialized = true;

  if (!buildCaches()) {
    // Leave nothing half-loaded behind, so that a later dbInit can start afresh.
    unloadCaches();
    releaseDocument();
    return PELUX_FUNNEL(PRC_ERR_DBINIT);
  }
  return PELUX_FUNNEL(PRC_OK);
}

int dbDeInit() {
  unloadCaches();
  releaseDocument();
  return PRC_OK;
}

int unloadCaches() {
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
