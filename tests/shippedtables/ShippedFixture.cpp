// The shipped data as the tests see it: built archives, data sources, a framework started on them.
#include "ShippedFixture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <iterator>

#include "AntiphishingStaticMap.h"
#include "ArchiveLib.h"
#include "FirewallStaticMap.h"
#include "P2pStaticMap.h"
#include "Sandbox.h"
#include "SoftwareProductStaticMap.h"
#include "StaticMap.h"
#include "StringUtils.h"
#include "SystemManagementStaticMap.h"

namespace shippedtables {

std::string BuiltDataFolder() { return SHIPPED_DATA_DIR; }

std::string SourceDataFile(const std::string& name) {
  return testsupport::ReadFile(std::string(SHIPPED_DATA_SOURCE_DIR) + "/" + name);
}

std::string BuiltTablesXml() {
  std::string xml;
  CArchiveLib archive(CStringUtils::StringToWString(BuiltDataFolder() + "/tables.dat"));
  EXPECT_EQ(0, archive.ExtractUtf8CompressedAndEncrypted(L"tables_mac.xml", xml, L""));
  return xml;
}

namespace {

// The module registrations by name, in the uninstaller's order.
const struct {
  const char* name;
  int (*registration)();
} kModules[] = {
    {"Pelux_InitStaticP2p", Pelux_InitStaticP2p},
    {"Pelux_InitStaticAntivirus", Pelux_InitStaticAntivirus},
    {"Pelux_InitStaticFirewall", Pelux_InitStaticFirewall},
    {"Pelux_InitStaticAntiphishing", Pelux_InitStaticAntiphishing},
    {"Pelux_InitStaticSoftwareProduct", Pelux_InitStaticSoftwareProduct},
    {"Pelux_InitStaticSystemManagement", Pelux_InitStaticSystemManagement},
};

// A line's code: what stands before its comment, without the white space around it.
std::string CodeOf(const std::string& line) {
  std::string code = line.substr(0, line.find("//"));
  const std::string::size_type first = code.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return code.substr(first, code.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void StartShipped(const std::string& folder) {
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"),
                     CStringUtils::StringToWString(folder + "/"));
  ASSERT_EQ(0, Pelux_Config(&settings));
  ASSERT_EQ(0, Pelux_Init());
  for (const auto& module : kModules) ASSERT_EQ(0, module.registration()) << module.name;
}

void StartAsWritten(const std::vector<std::string>& lines, const std::string& folder,
                    size_t& registrations) {
  registrations = 0;
  const std::string setting = "settings.addMapVal(L\"Impl Base Folder\", L\"";
  typeProperty settings;
  for (const std::string& line : lines) {
    const std::string code = CodeOf(line);
    SCOPED_TRACE(code);
    if (code.empty() || code == "typeProperty settings;") continue;
    if (code.rfind(setting, 0) == 0 && code.size() > setting.size() + 3 &&
        code.compare(code.size() - 3, 3, "\");") == 0) {
      settings.addMapVal(std::wstring(L"Impl Base Folder"),
                         CStringUtils::StringToWString(folder + "/"));
    } else if (code == "Pelux_Config(&settings);") {
      ASSERT_EQ(0, Pelux_Config(&settings));
    } else if (code == "Pelux_Init();") {
      ASSERT_EQ(0, Pelux_Init());
    } else {
      const auto module = std::find_if(std::begin(kModules), std::end(kModules), [&](const auto& m) {
        return code == std::string(m.name) + "();";
      });
      ASSERT_NE(std::end(kModules), module) << "a line the test cannot run";
      ASSERT_EQ(0, module->registration());
      ++registrations;
    }
  }
}

bool IsRegistration(const std::string& line) {
  return CodeOf(line).rfind("Pelux_InitStatic", 0) == 0;
}

size_t ModuleCount() { return std::size(kModules); }

std::string Attr(const TiXmlElement* row, const char* name) {
  const char* value = row->Attribute(name);
  return value != nullptr ? value : "";
}

std::vector<const TiXmlElement*> Rows(const TiXmlDocument& document, const char* table,
                                      const char* element) {
  std::vector<const TiXmlElement*> rows;
  const TiXmlElement* data = document.FirstChildElement("Data");
  const TiXmlElement* tables = data != nullptr ? data->FirstChildElement("Tables") : nullptr;
  const TiXmlElement* section = tables != nullptr ? tables->FirstChildElement(table) : nullptr;
  for (const TiXmlElement* row = section != nullptr ? section->FirstChildElement(element) : nullptr;
       row != nullptr; row = row->NextSiblingElement(element))
    rows.push_back(row);
  return rows;
}

int AskCatalog(int method, const wchar_t* key, int value, typeProperty& output) {
  typeProperty input;
  input.addMapVal(std::wstring(key), value);
  typeProperty result;
  const int rc = Pelux_InvokeMethod(0, -1, method, L"", &input, &result, nullptr);
  output = result;
  return rc;
}

}  // namespace shippedtables
