#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DbManager.h"
#include "DbTestSupport.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "TestHelpers.h"
#include "XPathUtils.h"
#include "Waiting.h"

using namespace dbtest;

using testsupport::TempFolder;

namespace {

const char kGoodXml[] =
    "<Data><Tables><ImplementationsForMethods/><Implementations/><Methods/><Inputs/>"
    "</Tables></Data>";

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::vector<std::wstring> Attributes(const std::vector<TiXmlNode*>& rows, const wchar_t* name) {
  std::vector<std::wstring> values;
  for (TiXmlNode* row : rows) values.push_back(CXpathUtils::getAttribute(row, name));
  return values;
}

}  // namespace

// Where tables.dat is looked for: the data-file folder, then the running program's folder. One
// planted in the current working folder is never used, not even when the data-file setting is
// empty, has no folder part or is a folder relative to the working folder.
TEST(DbTablesLookup, DataFolderThenExecutableFolderNeverTheWorkingFolder) {
  const struct {
    const wchar_t* setting;  // "Impl Base Folder"
    const char* inData;      // the data folder's archive, or null
    bool inWorking, besideExe;
    int result;
    const wchar_t* version;  // tells which archive was read
  } cases[] = {
      {L"/data/", "/data/tables.dat", true, true, 0, L"data"},
      {L"/data/", nullptr, true, true, 0, L"exe"},
      {L"", nullptr, true, true, 0, L"exe"},
      {L"/data/", nullptr, true, false, -14, L""},
      {L"", nullptr, true, false, -14, L""},
      {L"working", nullptr, true, false, -14, L""},  // no folder part
      // A relative folder: refused, and the program's folder is not tried in its place.
      {L"working/", nullptr, true, true, -14, L""},
      {L"../working/", nullptr, true, true, -14, L""},
      {L"/", "/tables.dat", true, false, 0, L"data"},  // the root folder, not the working one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting \"" << Narrow(c.setting) << "\", " << c.version);
    testsupport::RunInSandbox([&] {
      const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
      std::filesystem::remove(exeDir + "/tables.dat");
      testsupport::MakeDirs("/data");
      testsupport::MakeDirs("/working");
      ASSERT_EQ(0, chdir("/working"));
      if (c.inData) {
        ASSERT_TRUE(MakeTables(c.inData, kGoodXml, "data"));
      }
      if (c.inWorking) {
        ASSERT_TRUE(MakeTables("/working/tables.dat", kGoodXml, "working"));
      }
      if (c.besideExe) {
        ASSERT_TRUE(MakeTables(exeDir + "/tables.dat", kGoodXml, "exe"));
      }
      WhiteBoard::getCoreInstance()->setProperty(0, L"0", L"Impl Base Folder", c.setting);

      EXPECT_EQ(c.result, Pelux::dbInit());
      std::wstring version;
      Pelux::getTablesVersion(version);
      EXPECT_EQ(c.version, version);
    });
  }
}

// As root the tables are read only where root trusts them: the file and every folder above it
// root's and writable by no one but root's group (a sticky root folder such as /tmp may hold them),
// the file no link and no pipe. A refusal fails the load and heads the error trail.
TEST(DbTablesAsRoot, OnlyTablesRootAloneCanChange) {
  const struct {
    const char* name;
    const char* folder;  // the data folder (made root's, mode 0755, unless it exists)
    std::function<void(const std::string& archive)> spoil;
    const char* refusal;  // null: the tables load
  } cases[] = {
      {"root's file in root's folders", "/srv/data", [](const std::string&) {}, nullptr},
      {"root's file in the sticky /tmp", "/tmp", [](const std::string&) {}, nullptr},
      {"root's folder in the sticky /tmp", "/tmp/data", [](const std::string&) {}, nullptr},
      {"file of another user", "/srv/data",
       [](const std::string& archive) { ASSERT_EQ(0, chown(archive.c_str(), 1000, 1000)); },
       "/srv/data/tables.dat belongs to uid 1000"},
      {"file root's group may write", "/srv/data",
       [](const std::string& archive) { ASSERT_EQ(0, chmod(archive.c_str(), 0664)); }, nullptr},
      {"an administrator's file and folder", "/srv/data",
       [](const std::string& archive) {
         testsupport::LayOutMacApplications();
         for (const std::string& path : {std::string("/srv/data"), archive})
           ASSERT_EQ(0, chown(path.c_str(), testsupport::kAdministratorUid, testsupport::kAdministratorsGid));
         ASSERT_EQ(0, chmod(archive.c_str(), 0664));
       },
       nullptr},
      {"file a user's group may write", "/srv/data",
       [](const std::string& archive) {
         ASSERT_EQ(0, chown(archive.c_str(), 0, 1000));
         ASSERT_EQ(0, chmod(archive.c_str(), 0664));
       },
       "/srv/data/tables.dat is writable by group 1000"},
      {"folder above that others may write", "/srv/data",
       [](const std::string&) { ASSERT_EQ(0, chmod("/srv", 0777)); },
       "/srv is writable by others"},
      {"folder of another user", "/srv/data",
       [](const std::string&) { ASSERT_EQ(0, chown("/srv/data", 1000, 1000)); },
       "/srv/data belongs to uid 1000"},
      {"sticky folder of another user", "/srv/shared",
       [](const std::string&) {
         ASSERT_EQ(0, chmod("/srv/shared", 01777));
         ASSERT_EQ(0, chown("/srv/shared", 1000, 1000));
       },
       "/srv/shared belongs to uid 1000"},
      {"link at the name to root's file", "/srv/data",
       [](const std::string& archive) {
         ASSERT_EQ(0, rename(archive.c_str(), "/srv/real.dat"));
         ASSERT_EQ(0, symlink("/srv/real.dat", archive.c_str()));
       },
       "/srv/data/tables.dat is a link"},
      {"another user's link to a root folder above", "/srv/data",
       [](const std::string&) {
         ASSERT_EQ(0, rename("/srv/data", "/srv/real"));
         ASSERT_EQ(0, symlink("real", "/srv/data"));
         ASSERT_EQ(0, lchown("/srv/data", 1000, 1000));
       },
       "/srv/data is a link"},
      {"pipe at the name", "/srv/data",
       [](const std::string& archive) {
         ASSERT_EQ(0, unlink(archive.c_str()));
         ASSERT_EQ(0, mkfifo(archive.c_str(), 0644));
       },
       "/srv/data/tables.dat is not a regular file or folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RunInSandbox([&] {
      // A load stuck on the pipe ends the sandbox, reported as a signal.
      alarm(testsupport::kHangAlarmSeconds);
      const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
      std::filesystem::remove(exeDir + "/tables.dat");
      const std::string archive = std::string(c.folder) + "/tables.dat";
      testsupport::MakeDirs(c.folder);
      ASSERT_TRUE(MakeTables(archive, kGoodXml, "root's"));
      c.spoil(archive);
      SetDataFolder(c.folder);
      CErrorInfo::clear();

      std::wstring version;
      if (c.refusal == nullptr) {
        EXPECT_EQ(0, Pelux::dbInit());
        Pelux::getTablesVersion(version);
        EXPECT_EQ(L"root's", version);
      } else {
        EXPECT_EQ(-14, Pelux::dbInit());
        EXPECT_EQ(-1, Pelux::getTablesVersion(version));
        int code = 0;
        std::wstring trail;
        CErrorInfo::toString(code, trail);
        EXPECT_NE(std::wstring::npos,
                  trail.find(L"archive refused as root: " + Wide(c.refusal)))
            << Narrow(trail);
      }
      Pelux::dbDeInit();
    });
  }
}

// A caller that is not root reads the tables where it finds them, as ever: here its own file in
// a folder anyone may write.
TEST(DbTablesAsRoot, OtherUsersReadTheirOwnTables) {
  testsupport::RunInSandbox([] {
    testsupport::MakeDirs("/srv/user");
    ASSERT_TRUE(MakeTables("/srv/user/tables.dat", kGoodXml, "user's"));
    ASSERT_EQ(0, chown("/srv/user/tables.dat", 65534, 65534));
    ASSERT_EQ(0, chmod("/srv/user", 0777));
    testsupport::RunAsUnprivileged([] {
      SetDataFolder("/srv/user");
      EXPECT_EQ(0, Pelux::dbInit());
      std::wstring version;
      Pelux::getTablesVersion(version);
      EXPECT_EQ(L"user's", version);
      Pelux::dbDeInit();
    });
  });
}

class DbTables : public TablesTest {};

TEST_F(DbTables, LoadUnloadAndReload) {
  std::vector<TiXmlNode*> nodes;
  std::vector<std::wstring> values;
  const std::wstring key = L"5";
  std::wstring version = L"kept";

  // Nothing loaded yet.
  EXPECT_EQ(-1, Pelux::getTablesVersion(version));
  EXPECT_EQ(L"kept", version);
  EXPECT_EQ(-14, Pelux::dbDoQuery(L"/Data", nodes, -1, nullptr));
  EXPECT_EQ(-14, Pelux::dbDoQuery(L"/Data/@x", values, -1, nullptr));
  EXPECT_EQ(-14, Pelux::dbDoQuery(L"", nodes, 0, &key));

  Load(FixtureDir());
  ASSERT_EQ(0, Pelux::getTablesVersion(version));
  EXPECT_EQ(L"2.4.118.3\n", version);
  EXPECT_EQ(-12, Pelux::dbInit());
  EXPECT_EQ(0, Pelux::dbDoQuery(L"", nodes, 0, &key));
  EXPECT_EQ(4u, nodes.size());

  EXPECT_EQ(0, Pelux::dbDeInit());
  EXPECT_EQ(-14, Pelux::dbDoQuery(L"/Data", nodes, -1, nullptr));
  EXPECT_EQ(-14, Pelux::dbDoQuery(L"", nodes, 0, &key));
  EXPECT_EQ(-1, Pelux::getTablesVersion(version));

  EXPECT_EQ(0, Pelux::dbInit());
  EXPECT_EQ(0, Pelux::dbDoQuery(L"/Data/Tables/Products/Product", nodes, -1, nullptr));
  EXPECT_EQ(6u, nodes.size());
}

// Tables that cannot be used leave nothing loaded, so that a later start can succeed. Tables
// that are not well-formed XML are refused though TinyXML would read them (as other tables than
// the ones written); a well-formed text TinyXML refuses is named in TinyXML's words and place.
TEST_F(DbTables, UnusableTablesLeaveNothingLoaded) {
  const std::string tables =
      "<ImplementationsForMethods/><Implementations/><Methods/><Inputs/></Tables></Data>";
  const struct {
    const char* name;
    std::string xml;
    bool withVersion;
    bool archive;      // false: tables.dat is a plain text file
    const char* says;  // a part of the trail, when it is checked here
  } cases[] = {
      {"no Inputs table",
       "<Data><Tables><ImplementationsForMethods/><Implementations/><Methods/></Tables></Data>",
       true, true, nullptr},
      {"Methods twice",
       "<Data><Tables><ImplementationsForMethods/><Implementations/><Methods/><Methods/>"
       "<Inputs/></Tables></Data>",
       true, true, nullptr},
      {"not XML", "<Data><Tables>", true, true, nullptr},
      {"a comment holding \"--\"", "<Data><!-- a -- b --><Tables>" + tables, true, true,
       "/tables.dat: entry tables_mac.xml: line 1, column 14: \"--\" inside a comment"},
      {"an attribute TinyXML cannot read", "<Data><Tables :x='1'>" + tables, true, true,
       "/tables.dat: entry tables_mac.xml: line 1, column 15: TinyXML cannot read it: "
       "Error reading Attributes."},
      {"no VERSION entry", kGoodXml, false, true, nullptr},
      {"not an archive", kGoodXml, true, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string archive = dir.path() + "/tables.dat";
    if (c.archive) {
      ASSERT_TRUE(MakeTables(archive, c.xml, "9.9", c.withVersion));
    } else {
      testsupport::WriteFile(archive, c.xml);
    }
    SetDataFolder(dir.path());

    Pelux::CErrorInfo::clear();
    EXPECT_EQ(-14, Pelux::dbInit());
    if (c.says != nullptr) {
      const std::string trail = testsupport::TrailText();
      EXPECT_NE(std::string::npos, trail.find(c.says)) << trail;
    }
    EXPECT_EQ(-14, Pelux::dbInit());  // not -12: the failed load was undone
    std::wstring version;
    EXPECT_EQ(-1, Pelux::getTablesVersion(version));
    std::vector<TiXmlNode*> nodes;
    EXPECT_EQ(-14, Pelux::dbDoQuery(L"/Data", nodes, -1, nullptr));
  }
  Pelux::CErrorInfo::clear();
  Load(FixtureDir());
}

// Large tables are given back as the document is built from them: what the builder leaves to
// TinyXML far into the text (a CDATA section, a processing instruction, an attribute TinyXML
// refuses) is read from the whole text again, so that it loads, or is named at its place, as in
// a small text.
TEST_F(DbTables, LargeTablesReadWholeWhereverTheBuilderStops) {
  const int kRows = 8000;  // some 550 KB of rows
  std::string rows;
  for (int i = 1; i <= kRows; ++i)
    rows += "<ImplForMethod ProdId=\"7\" SecIntId=\"1\" MethodId=\"" + std::to_string(i) +
            "\" ImplId=\"" + std::to_string(i) + "\"/>\n";
  const auto tablesWith = [&rows](const std::string& late) {
    return "<Data><Tables>\n<ImplementationsForMethods>\n" + rows + late +
           "<ImplForMethod ProdId=\"7\" SecIntId=\"1\" MethodId=\"0\" ImplId=\"last\"/>\n"
           "</ImplementationsForMethods><Implementations/><Methods/><Inputs/></Tables></Data>";
  };
  const std::string lateLine = "line " + std::to_string(kRows + 3);
  const struct {
    const char* name;
    std::string late;
    const char* says;  // null: the tables load
  } cases[] = {
      {"plain rows", "", nullptr},
      {"a CDATA section", "<![CDATA[ x ]]>\n", nullptr},
      {"a processing instruction", "<?note x?>\n", nullptr},
      {"an attribute TinyXML cannot read", "<ImplForMethod :x='1'/>\n",
       "TinyXML cannot read it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    ASSERT_TRUE(MakeTables(dir.path() + "/tables.dat", tablesWith(c.late)));
    SetDataFolder(dir.path());
    Pelux::CErrorInfo::clear();
    if (c.says != nullptr) {
      EXPECT_EQ(-14, Pelux::dbInit());
      const std::string trail = testsupport::TrailText();
      EXPECT_NE(std::string::npos, trail.find(lateLine + ", column 16: " + c.says)) << trail;
      continue;
    }
    ASSERT_EQ(0, Pelux::dbInit());
    std::vector<TiXmlNode*> nodes;
    const std::wstring key = L"7";
    EXPECT_EQ(0, Pelux::dbDoQuery(L"", nodes, 0, &key));
    ASSERT_EQ(static_cast<size_t>(kRows + 1), nodes.size());
    EXPECT_EQ(L"1", Attributes({nodes.front()}, L"ImplId")[0]);
    EXPECT_EQ(L"4000", Attributes({nodes[3999]}, L"ImplId")[0]);
    EXPECT_EQ(L"last", Attributes({nodes.back()}, L"ImplId")[0]);
    EXPECT_EQ(0, Pelux::dbDeInit());
  }
  Pelux::CErrorInfo::clear();
  Load(FixtureDir());
}

TEST_F(DbTables, KeyCachesFollowTheRows) {
  TempFolder dir;
  ASSERT_TRUE(MakeTables(dir.path() + "/tables.dat", kEdgeTablesXml));
  Load(dir.path());

  std::vector<TiXmlNode*> nodes;
  const struct {
    int cache;
    const wchar_t* key;
    const wchar_t* attribute;
    std::vector<std::wstring> expected;
  } cases[] = {
      {0, L"5", L"ImplId", {L"10", L"11", L"12", L"13"}},
      {0, L"", L"ImplId", {}},  // a row without ProdId is not cached by product
      {1, L"10", L"ImplName", {L"First"}},
      {1, L"", L"ImplName", {}},
      {2, L"1,1", L"MethodName", {L"Known"}},
      {2, L"1,", L"MethodName", {}},
      {3, L"4", L"InputName", {L"C", L"D"}},
      {3, L"999", L"InputName", {}},
      {3, L"", L"InputName", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cache << " " << std::string(c.key, c.key + wcslen(c.key)));
    const std::wstring key = c.key;
    nodes.assign(3, nullptr);  // replaced, not appended to
    EXPECT_EQ(0, Pelux::dbDoQuery(L"ignored", nodes, c.cache, &key));
    EXPECT_EQ(c.expected, Attributes(nodes, c.attribute));
  }

  // The interfaces of each product, each once in order of first appearance.
  std::vector<std::wstring> values;
  const std::wstring five = L"5", empty = L"", unknown = L"7";
  EXPECT_EQ(0, Pelux::dbDoQuery(L"", values, 0, &five));
  EXPECT_EQ((std::vector<std::wstring>{L"1", L"3"}), values);
  EXPECT_EQ(0, Pelux::dbDoQuery(L"", values, 0, &empty));
  EXPECT_EQ((std::vector<std::wstring>{L"9"}), values);
  EXPECT_EQ(0, Pelux::dbDoQuery(L"", values, 0, &unknown));
  EXPECT_TRUE(values.empty());

  // No cache: the query runs.
  EXPECT_EQ(0, Pelux::dbDoQuery(L"/Data/Tables/Inputs/Input[@InputId=\"3\"]", nodes, -1, &five));
  EXPECT_EQ((std::vector<std::wstring>{L"b"}), Attributes(nodes, L"InputValue"));
  EXPECT_EQ(0, Pelux::dbDoQuery(L"/Data/Tables/Implementations/Implementation", nodes, 0,
                                nullptr));
  EXPECT_EQ(2u, nodes.size());
  EXPECT_EQ(0, Pelux::dbDoQuery(L"/Data/Tables/Inputs/Input[@InputId=\"4\"]/@InputName", values,
                                -1, nullptr));
  EXPECT_EQ((std::vector<std::wstring>{L"C", L"D"}), values);

  // Caches that do not exist.
  EXPECT_EQ(-3, Pelux::dbDoQuery(L"", nodes, 4, &five));
  EXPECT_EQ(-3, Pelux::dbDoQuery(L"", values, 1, &five));
}

TEST(DbXPathLiteral, QuotesEveryValueAsOneLiteral) {
  const struct {
    const wchar_t* value;
    const wchar_t* literal;
  } cases[] = {
      {L"", L"\"\""},
      {L"Nimbra Firewall", L"\"Nimbra Firewall\""},
      {L"Tom's", L"\"Tom's\""},
      {L"a\"b", L"'a\"b'"},
      {L"Tom's \"Safe\" Browser", L"concat(\"Tom's \", '\"', \"Safe\", '\"', \" Browser\")"},
      {L"\"'", L"concat('\"', \"'\")"},
      {L"'\"\"", L"concat(\"'\", '\"', '\"')"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.literal, Pelux::dbXPathLiteral(c.value));
}

TEST_F(DbTables, QuotedValuesSelectExactlyTheirRows) {
  Load(FixtureDir());
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> ids;
  } cases[] = {
      {L"Nimbra Firewall", {L"6"}},
      {L"Ostrava \"Guard\"", {L"9"}},
      {L"Tom's \"Safe\" Browser", {L"8"}},
      {L"Nimbra", {}},
      // A value shaped to widen the query stays one literal and matches nothing.
      {L"x\"] | /Data/Tables/Products/Product[@ProdName=\"Nimbra Shield", {}},
      {L"x' or '1'='1", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> ids;
    const std::wstring query = L"/Data/Tables/Products/Product[@ProdName=" +
                               Pelux::dbXPathLiteral(c.name) + L"]/@ProdId";
    EXPECT_EQ(0, Pelux::dbDoQuery(query, ids, -1, nullptr));
    EXPECT_EQ(c.ids, ids);
  }
}

// The key caches are made on first use: threads asking at once all see the same rows, and
// after unloadCaches they see none (the fresh queries still answer).
TEST_F(DbTables, CachesMadeOnFirstUseAndEmptiedByUnload) {
  TempFolder dir;
  ASSERT_TRUE(MakeTables(dir.path() + "/tables.dat", kEdgeTablesXml));
  Load(dir.path());
  std::vector<std::vector<std::wstring>> seen(6);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); t++)
    threads.emplace_back([&seen, t] {
      const std::wstring key = L"5";
      std::vector<TiXmlNode*> nodes;
      Pelux::dbDoQuery(L"", nodes, 0, &key);
      seen[t] = Attributes(nodes, L"ImplId");
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& ids : seen)
    EXPECT_EQ((std::vector<std::wstring>{L"10", L"11", L"12", L"13"}), ids);

  EXPECT_EQ(0, Pelux::unloadCaches());
  const std::wstring five = L"5";
  std::vector<TiXmlNode*> nodes(2, nullptr);
  EXPECT_EQ(0, Pelux::dbDoQuery(L"", nodes, 0, &five));
  EXPECT_TRUE(nodes.empty());
  std::vector<std::wstring> values(1);
  EXPECT_EQ(0, Pelux::dbDoQuery(L"", values, 0, &five));
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(0, Pelux::dbDoQuery(L"/Data/Tables/Implementations/Implementation", nodes, -1,
                                nullptr));
  EXPECT_EQ(2u, nodes.size());
}
