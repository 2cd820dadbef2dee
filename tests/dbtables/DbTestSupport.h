// Helpers of the data-table tests: encrypted table archives made on the fly with the archive
// tool, and the data-file folder setting.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DbManager.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "WhiteBoard.h"

extern char** environ;

namespace dbtest {

// The realistic table set every data-table consumer can use.
inline std::string FixtureDir() { return DBTABLES_FIXTURE_DIR; }

inline std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Makes the table archive `archive` whose "tables_mac.xml" entry is `xml`, and whose "VERSION"
// entry is `version` unless withVersion is false. True when the tool succeeded. The tool is told
// not to check the tables: the tests make unusable ones on purpose, and the loader judges them.
inline bool MakeTables(const std::string& archive, const std::string& xml,
                       const std::string& version = "1.0", bool withVersion = true) {
  testsupport::TempFolder sources;
  const std::string xmlPath = sources.path() + "/tables_mac.xml";
  const std::string versionPath = sources.path() + "/VERSION";
  testsupport::WriteFile(xmlPath, xml);
  testsupport::WriteFile(versionPath, version);
  std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
  std::vector<std::string> args = {MKARCHIVE_PATH, "--unchecked", archive, "tables_mac.xml",
                                   xmlPath};
  if (withVersion) {
    args.push_back("VERSION");
    args.push_back(versionPath);
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A small table set for the corner cases: rows without key attributes, repeated keys, a
// comment among the rows, and version windows of several shapes.
const char kEdgeTablesXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Data><Tables>
  <ImplementationsForMethods>
    <ImplForMethod ProdId="5" SecIntId="1" MethodId="1" BottomVer="1.0" TopVer="2.0" ImplId="10" InputIds="1"/>
    <!-- rows of product 5 continue -->
    <ImplForMethod ProdId="5" SecIntId="1" MethodId="2" BottomVer="0" TopVer="0" ImplId="11" InputIds="2,1"/>
    <ImplForMethod ProdId="5" SecIntId="3" MethodId="3" BottomVer="3.0" TopVer="0" ImplId="12" InputIds="3"/>
    <ImplForMethod ProdId="5" SecIntId="3" MethodId="3" BottomVer="0.0" TopVer="0" ImplId="13" InputIds="99"/>
    <ImplForMethod ProdId="6" MethodId="4" ImplId="14" InputIds="1"/>
    <ImplForMethod SecIntId="9" MethodId="1" ImplId="15" InputIds="1"/>
  </ImplementationsForMethods>
  <Implementations>
    <Implementation ImplId="10" ImplName="First" ModuleId="1"/>
    <Implementation ImplName="NoId" ModuleId="1"/>
  </Implementations>
  <Methods>
    <Method SecIntId="1" MethodId="1" MethodName="Known"/>
    <Method SecIntId="1" MethodName="NoMethodId"/>
  </Methods>
  <Inputs>
    <Input InputId="1" InputName="A" InputValue="a1"/>
    <Input InputId="2" InputName="A" InputValue="a2"/>
    <Input InputId="3" InputName="B" InputValue="b"/>
    <Input InputName="NoId" InputValue="x"/>
    <Input InputId="4" InputName="C" InputValue="c"/>
    <Input InputId="4" InputName="D"/>
  </Inputs>
</Tables></Data>
)";

// Sets (or, for an empty folder, clears) the data-file folder setting, stored with a trailing "/".
inline void SetDataFolder(const std::string& folder) {
  WhiteBoard* core = WhiteBoard::getCoreInstance();
  if (folder.empty())
    core->deleteProperty(0, L"0", L"Impl Base Folder");
  else
    core->setProperty(0, L"0", L"Impl Base Folder", Wide(folder) + L"/");
}

// Loads the tables of `folder`/tables.dat for the test and unloads them afterwards.
class TablesTest : public ::testing::Test {
 protected:
  void Load(const std::string& folder) {
    SetDataFolder(folder);
    ASSERT_EQ(0, Pelux::dbInit());
  }
  void TearDown() override {
    Pelux::dbDeInit();
    SetDataFolder("");
  }
};

}  // namespace dbtest
