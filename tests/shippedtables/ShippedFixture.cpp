// The shipped data as the tests see it: built archives, data sources, a framework started on them.
#include "ShippedFixture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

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

void StartShipped(const std::string& folder) {
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"),
                     CStringUtils::StringToWString(folder + "/"));
  ASSERT_EQ(0, Pelux_Config(&settings));
  ASSERT_EQ(0, Pelux_Init());
  int (*const registrations[])() = {Pelux_InitStaticP2p, Pelux_InitStaticAntivirus,
                                    Pelux_InitStaticFirewall, Pelux_InitStaticAntiphishing,
                                    Pelux_InitStaticSoftwareProduct,
                                    Pelux_InitStaticSystemManagement};
  for (int (*registration)() : registrations) ASSERT_EQ(0, registration());
}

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
