// The consistency check of a data-table document: rows against each other and against the static
// registry the module registrations filled.
#include "TablesCheck.h"

#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include <tinyxml.h>

#include "Runtime.h"
#include "ShippedFixture.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"

namespace shippedtables {

namespace {

// Rows with these implementation ids mark a method as not supported or not implemented; they
// need no Implementation row and run nothing.
const char kNotSupported[] = "999999";
const char kNotImplemented[] = "999998";

// The modules whose registered functions every shipped table binds.
const char* const kModules[] = {"PeluxCore",          "ImplAntivirus", "ImplFirewall",
                                "ImplAntiphishing",   "ImplP2p",       "ImplSoftwareProduct",
                                "ImplSystemManagement"};

// "<Element> row at line N (A=.. B=..)", the row as a reader of the XML finds it.
std::string Name(const TiXmlElement* row, std::initializer_list<const char*> keys) {
  std::ostringstream text;
  text << row->ValueStr() << " row at line " << row->Row() << " (";
  bool first = true;
  for (const char* key : keys) {
    text << (first ? "" : " ") << key << "=\"" << Attr(row, key) << "\"";
    first = false;
  }
  text << ")";
  return text.str();
}

std::string ForMethodName(const TiXmlElement* row) {
  return Name(row, {"ProdId", "SecIntId", "MethodId", "BottomVer", "TopVer", "ImplId"});
}

// Rows keyed by the text of one attribute.
std::multimap<std::string, const TiXmlElement*> ByKey(
    const std::vector<const TiXmlElement*>& rows, const char* key) {
  std::multimap<std::string, const TiXmlElement*> index;
  for (const TiXmlElement* row : rows) index.emplace(Attr(row, key), row);
  return index;
}

bool IsOpen(const std::string& bound) {
  const Pelux::CSoftwareVersion version(CStringUtils::StringToWString(bound));
  return version == Pelux::CSoftwareVersion(L"0");
}

std::wstring Wide(const std::string& text) { return CStringUtils::StringToWString(text); }

}  // namespace

std::vector<std::string> CheckTables(const std::string& xml) {
  std::vector<std::string> problems;
  TiXmlDocument document;
  document.Parse(xml.c_str());
  if (document.Error()) {
    problems.push_back(std::string("the document does not parse: ") + document.ErrorDesc());
    return problems;
  }

  const auto forMethods = Rows(document, "ImplementationsForMethods", "ImplForMethod");
  const auto implementations = ByKey(Rows(document, "Implementations", "Implementation"), "ImplId");
  const auto modules = ByKey(Rows(document, "Modules", "Module"), "ModuleId");
  const auto inputs = ByKey(Rows(document, "Inputs", "Input"), "InputId");
  const auto products = ByKey(Rows(document, "Products", "Product"), "ProdId");
  const auto vendors = ByKey(Rows(document, "Vendors", "Vendor"), "VendorId");
  std::map<std::pair<std::string, std::string>, int> methods;
  for (const TiXmlElement* row : Rows(document, "Methods", "Method")) {
    ++methods[{Attr(row, "SecIntId"), Attr(row, "MethodId")}];
    if (Attr(row, "MethodName").empty() || row->FirstChildElement("BriefDesc") == nullptr)
      problems.push_back(Name(row, {"SecIntId", "MethodId"}) + ": no name or brief description");
  }
  if (forMethods.empty()) problems.push_back("the tables hold no ImplForMethod row");

  // (module, function) of every implementation a row reaches.
  std::set<std::pair<std::string, std::string>> bound;
  for (const TiXmlElement* row : forMethods) {
    const std::string name = ForMethodName(row);
    const std::string implId = Attr(row, "ImplId");
    if (implId != kNotSupported && implId != kNotImplemented) {
      if (implementations.count(implId) != 1) {
        problems.push_back(name + ": " + std::to_string(implementations.count(implId)) +
                           " Implementation rows for the ImplId, not one");
      } else {
        const TiXmlElement* implementation = implementations.find(implId)->second;
        const std::string moduleId = Attr(implementation, "ModuleId");
        const std::string function = Attr(implementation, "ImplName");
        if (modules.count(moduleId) != 1) {
          problems.push_back(name + ": " + std::to_string(modules.count(moduleId)) +
                             " Module rows for ModuleId \"" + moduleId + "\", not one");
        } else {
          const std::string module = Attr(modules.find(moduleId)->second, "ModuleName");
          bound.emplace(module, function);
          // Script functions and names with a "." run no registered code.
          void* address = nullptr;
          if (!module.empty() && module[0] != '$' && function.find('.') == std::string::npos &&
              Pelux::rtLdrItemAddressStatic(Wide(module), Wide(function), address) != 0)
            problems.push_back(name + ": " + module + " has no registered function \"" +
                               function + "\"");
        }
      }
    }

    std::istringstream ids(Attr(row, "InputIds"));
    std::string id;
    while (std::getline(ids, id, ','))
      if (inputs.count(id) == 0) problems.push_back(name + ": no Input row for InputId " + id);

    if (methods[{Attr(row, "SecIntId"), Attr(row, "MethodId")}] != 1)
      problems.push_back(name + ": " +
                         std::to_string(methods[{Attr(row, "SecIntId"), Attr(row, "MethodId")}]) +
                         " Methods rows for the interface and method, not one");

    const std::string productId = Attr(row, "ProdId");
    if (products.count(productId) == 0)
      problems.push_back(name + ": no Products row for the product");

    // Detection asks each product's version with the version "0": a bound would hide it.
    if (Attr(row, "SecIntId") == "0" && Attr(row, "MethodId") == "3" &&
        !(IsOpen(Attr(row, "BottomVer")) && IsOpen(Attr(row, "TopVer"))))
      problems.push_back(name + ": a product-version row must leave its window open");
  }

  for (const auto& entry : products) {
    const TiXmlElement* row = entry.second;
    if (vendors.count(Attr(row, "VendorId")) == 0)
      problems.push_back(Name(row, {"ProdId", "VendorId"}) + ": no Vendors row for the vendor");
    if (Attr(row, "ProdName").empty() || row->FirstChildElement("BriefDesc") == nullptr)
      problems.push_back(Name(row, {"ProdId"}) + ": no name or brief description");
  }
  for (const TiXmlElement* row : Rows(document, "SecurityInterfaces", "SecurityInterface"))
    if (Attr(row, "SecIntName").empty() || row->FirstChildElement("BriefDesc") == nullptr)
      problems.push_back(Name(row, {"SecIntId"}) + ": no name or brief description");

  for (const char* module : kModules)
    for (const std::wstring& function : Pelux::rtLdrItemNamesStatic(Wide(module))) {
      const std::string narrow = CStringUtils::WStringToString(function);
      if (bound.count({module, narrow}) == 0)
        problems.push_back(std::string("registered function ") + module + " " + narrow +
                           ": no row binds it");
    }
  return problems;
}

}  // namespace shippedtables
