// The framework's data tables: one XML document read at start-up from the encrypted archive
// "tables.dat" (entries "tables_mac.xml" and "VERSION"), with key caches over four of its tables,
// and the queries every interface call makes over it.
//
// Document layout: /Data/Tables/<table>/<row>, every datum an attribute of its row element.
// Key caches (row nodes in document order, keyed by attribute text):
//   0  ImplementationsForMethods/ImplForMethod  by ProdId
//   1  Implementations/Implementation           by ImplId
//   2  Methods/Method                           by SecIntId + "," + MethodId
//   3  Inputs/Input                             by InputId
// plus a strings cache: per ProdId, the distinct SecIntId texts of that product's ImplForMethod
// rows in order of first appearance. The Input cache is made by dbInit, the others on their first
// use (under a lock, once); either way they hold the same.
//
// Beside the key caches, dbInit builds the dispatch indexes: each answers one query that every
// dispatched call makes with the same nodes (or texts), in the same order, as the XPath query
// over the loaded document (the tables do not change until dbDeInit):
//   /Data/Tables/ImplementationsForMethods/ImplForMethod[@ProdId="<id>"], with the rows of each
//       product also split by (SecIntId, MethodId) and their version bounds, ImplId and default
//       inputs read once;
//   /Data/Tables/Implementations/Implementation[@ImplId="<id>"] (its first row);
//   /Data/Tables/Modules/Module[@ModuleId="<id>"]/@ModuleName;
//   /Data/Tables/Methods/Method[@SecIntId="<a>" and @MethodId="<b>"].
//
// The state is process-wide: dbInit and dbDeInit run at start-up and shut-down; between them any
// number of threads may query (queries only read, apart from making the caches once).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "Property.h"
#include "SoftwareVersion.h"

namespace Pelux {

// Loads the tables. tables.dat is looked for in the data-file folder ("Impl Base Folder"), then
// beside the running executable, never in the current working folder. As root the archive is
// read only when only root can change it (see CArchiveLib).
// 0; -12 when already loaded; -14 when the archive cannot be found, read or used (in that case
// nothing stays loaded). Through the error funnel.
int dbInit();

// Unloads the document, the version text and all caches. Returns 0.
int dbDeInit();

// Empties the key caches and the strings cache (cached look-ups then find nothing) and stops the
// dispatch indexes being used (their default inputs came from the caches; the fresh queries
// answer instead). Returns 0.
int unloadCaches();

// Row nodes. With cacheIndex 0..3 and a non-null key: the rows cached under the key (none when
// the key is unknown), 0, the query is not used. Otherwise the nodes the XPath query selects:
// 0. Either way -14 when no tables are loaded. A cacheIndex above 3 with a key gives -3.
int dbDoQuery(const std::wstring& query, std::vector<TiXmlNode*>& nodes, int cacheIndex,
              const std::wstring* key);

// Texts. With cacheIndex 0 and a non-null key: the SecIntId list of the product id `key` (empty
// when unknown), 0. Otherwise the query's result as texts: 0, or -3 when the loaded tables hold
// no document. Either way -14 when no tables are loaded. Any other cacheIndex with a key gives
// -3.
int dbDoQuery(const std::wstring& query, std::vector<std::wstring>& values, int cacheIndex,
              const std::wstring* key);

// ---- dispatch indexes ----

// One ImplForMethod row with what a dispatched call reads of it worked out at load time.
// A row's BottomVer and TopVer as versions (missing: empty text), and whether each leaves its
// side open (it equals version "0"). Shared by the rows with the same two texts.
struct DbVersionWindow {
  CSoftwareVersion bottom;
  CSoftwareVersion top;
  bool bottomOpen;
  bool topOpen;
};

// One of these per row (tens of thousands): kept to 40 bytes.
struct DbMethodRow {
  uint64_t key;  // dbMethodKey of its SecIntId and MethodId
  TiXmlNode* node;
  const DbVersionWindow* window;
  const typeProperty* inputs;  // CDbUtils::getInputs of InputIds
  int implId;
  bool implIdRead;  // ImplId reads as an integer; implId holds it
};

inline uint64_t dbMethodKey(int secIntId, int methodId) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(secIntId)) << 32) |
         static_cast<uint32_t>(methodId);
}

// The ImplForMethod rows of one product.
struct DbProductRows {
  // All of them, in document order; kept only when the product is not clean (the dispatcher
  // reads them only then).
  std::vector<TiXmlNode*> rows;
  // Every row's SecIntId and MethodId read as integers (none missing or malformed); only then
  // is byMethod filled.
  bool clean = true;
  // The rows ordered by key, rows of one key in document order.
  std::vector<DbMethodRow> byMethod;

  // The rows of one interface and method, in document order: [first, last).
  void methodRows(int secIntId, int methodId, const DbMethodRow*& first,
                  const DbMethodRow*& last) const;
};

// Whether the dispatcher and the signature look-up answer their queries from the indexes (the
// default) or run the XPath queries afresh. Both give the same; the switch is for comparing
// the two.
bool dbIndexesInUse();
void dbUseIndexes(bool use);

// The rows of the product (an empty set when it has none): 0, or -14 when no tables are
// loaded. `product` stays valid until dbDeInit.
int dbIndexedProductRows(int productId, const DbProductRows*& product);
// The first Implementation row with this ImplId (null when there is none): 0, or -14.
int dbIndexedImplementation(int implId, TiXmlNode*& row);
// The ModuleName texts of the Module rows with this ModuleId (rows without one give none): 0,
// or -14.
int dbIndexedModuleNames(int moduleId, const std::vector<std::wstring>*& names);
// The Method rows of the interface and method: 0, or -14.
int dbIndexedMethods(int secIntId, int methodId, const std::vector<TiXmlNode*>*& rows);

// The "VERSION" entry's text as read. 0, or -1 (funnel) when there is none or it is empty.
int getTablesVersion(std::wstring& version);

// `value` written as an XPath string literal for a query: in double quotes when it holds no
// double quote, in single quotes when it holds a double quote but no single quote, otherwise as
// concat() of such pieces. Every value placed into a data-table query goes through this.
//   dbXPathLiteral(L"5")       -> "5"
//   dbXPathLiteral(L"a\"b")    -> 'a"b'
//   dbXPathLiteral(L"a\"b'c")  -> concat("a", '"', "b'c")
std::wstring dbXPathLiteral(const std::wstring& value);

}  // namespace Pelux

using Pelux::dbInit;
using Pelux::dbDeInit;
using Pelux::unloadCaches;
using Pelux::dbDoQuery;
using Pelux::getTablesVersion;
using Pelux::dbXPathLiteral;
