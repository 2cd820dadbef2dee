// Start-up, shut-down and configuration.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "CallbackController.h"
#include "EngineTestSupport.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"
#include "WhiteBoard.h"

using namespace enginetest;
using testsupport::RunInSandbox;

namespace {

std::wstring StoredFolder() {
  return WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Impl Base Folder");
}

int Probe() { return Pelux_InvokeMethod(2, 1, 7, L"1", nullptr, nullptr, nullptr); }

TEST(Init, NestedInitialisationCountsDown) {
  RunInSandbox([] {
    EXPECT_EQ(0, Pelux_Deinit());  // without Pelux_Init: nothing happens
    StartFramework();
    EXPECT_EQ(0, Pelux_Init());
    EXPECT_EQ(0, Pelux_Deinit());
    EXPECT_EQ(0, Probe());  // still initialised
    EXPECT_EQ(0, Pelux_Deinit());
    EXPECT_EQ(-14, Probe());  // tables gone
    EXPECT_EQ(L"", StoredFolder());  // settings gone with the property store
    EXPECT_EQ(0, Pelux_Deinit());
  });
}

TEST(Init, FailedStartUpUndoesItselfAndCanBeRepeated) {
  RunInSandbox([] {
    testsupport::MakeDirs("/Applications");
    typeProperty good = FolderSettings(ENGINE_TABLES_DIR);
    typeProperty garbage = FolderSettings("/tmp/garbage");
    typeProperty unusable = FolderSettings(ENGINE_BROKEN_TABLES_DIR);
    testsupport::WriteFile("/tmp/garbage/tables.dat", "this is not an archive");

    // An archive that cannot be read, then tables that load but lack a table.
    EXPECT_EQ(0, Pelux_Config(&garbage));
    EXPECT_EQ(-1, Pelux_Init());
    EXPECT_EQ(0, Pelux_Config(&unusable));
    EXPECT_EQ(-1, Pelux_Init());
    EXPECT_EQ(0, Pelux_Config(&good));
    EXPECT_EQ(0, Pelux_Init());
    RegisterTestImplementations();
    EXPECT_EQ(0, Probe());
    EXPECT_EQ(0, Pelux_Deinit());
  });
}

// A start-up that fails on the data folder or its tables says why in the trail the host reads
// right after it: the folder refused and the reason, the entry or table missing or doubled, the
// archive unreadable or damaged, its text not UTF-8 or not well-formed XML (with the line and
// column, never as tables missing), not only the start-up's own positions.
TEST(Init, AFailedStartSaysWhyInTheTrail) {
  const auto asItIs = [](const std::string&) {};
  const struct {
    const char* name;
    const char* setting;                        // "Impl Base Folder", tables.dat laid out in it
    const char* tables;                         // the fixture laid out, below ENGINE_TABLES_DIR
    std::function<void(const std::string&)> spoil;  // what is done to the archive
    int code;                                   // the trail's first code
    const char* says;                           // a line of the trail
  } cases[] = {
      {"a relative folder, the tables in it from the working folder", "share/velmora",
       "tables.dat", asItIs, -13,
       "Impl Base Folder \"share/velmora/\" refused: not an absolute path : 0"},
      {"an archive root may not read", "/srv/velmora", "tables.dat",
       [](const std::string& archive) { ASSERT_EQ(0, chown(archive.c_str(), 1000, 1000)); }, -1,
       "archive refused as root: /srv/velmora/tables.dat"},
      {"no VERSION entry", "/srv/velmora", "noversion/tables.dat", asItIs, -1,
       "archive /srv/velmora/tables.dat has no entry VERSION : 0"},
      {"no Inputs table", "/srv/velmora", "broken/tables.dat", asItIs, -14,
       "/srv/velmora/tables.dat: table Inputs (/Data/Tables/Inputs) is missing : 0"},
      {"the Methods table twice", "/srv/velmora", "twice/tables.dat", asItIs, -14,
       "/srv/velmora/tables.dat: table Methods (/Data/Tables/Methods) is there 2 times : 0"},
      {"an element never closed", "/srv/velmora", "notxml/tables.dat", asItIs, -14,
       "/srv/velmora/tables.dat: entry tables_mac.xml: line 6, column 1: end tag </Data> does "
       "not match the start tag <Tables> (line 4, column 3) : 0"},
      // TinyXML would end the document after the first comment's first "-->".
      {"a comment holding \"--\"", "/srv/velmora", "dashes/tables.dat", asItIs, -14,
       "/srv/velmora/tables.dat: entry tables_mac.xml: line 2, column 55: \"--\" inside a comment "
       "(a comment holds \"--\" only in its closing \"-->\") : 0"},
      // Never a guessed or empty text: the byte is named where the file can be mended.
      {"tables saved as Latin-1", "/srv/velmora", "latin1/tables.dat", asItIs, -40,
       "/srv/velmora/tables.dat: entry tables_mac.xml: byte 121 (line 2) is not UTF-8 : 0"},
      {"tables saved as UTF-16", "/srv/velmora", "utf16/tables.dat", asItIs, -40,
       "/srv/velmora/tables.dat: entry tables_mac.xml: the text is UTF-16LE (it begins with a "
       "byte-order mark), not UTF-8: convert it with iconv -f UTF-16 -t UTF-8 : 0"},
      {"a damaged deflate stream", "/srv/velmora", "tables.dat",
       [](const std::string& archive) { testsupport::SpoilDeflateStream(archive, "tables_mac.xml"); },
       -1,
       "/srv/velmora/tables.dat: entry tables_mac.xml is damaged: its deflate stream is damaged: "
       "invalid block type : 0"},
      {"garbage in place of the archive", "/srv/velmora", "tables.dat",
       [](const std::string& archive) { testsupport::WriteFile(archive, "not an archive\n"); }, -1,
       "/srv/velmora/tables.dat: not a zip archive : 0"},
      {"an archive cut short", "/srv/velmora", "tables.dat",
       [](const std::string& archive) {
         ASSERT_EQ(0, truncate(archive.c_str(), testsupport::ReadFile(archive).size() / 2));
       },
       -1, "/srv/velmora/tables.dat: not a zip archive : 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&c] {
      testsupport::MakeDirs("/Applications");
      testsupport::MakeDirs("/srv/velmora");
      ASSERT_EQ(0, chdir("/srv"));
      const std::string folder = c.setting[0] == '/' ? c.setting : std::string("/srv/") + c.setting;
      const std::string archive = folder + "/tables.dat";
      testsupport::MakeDirs(folder);
      testsupport::WriteFile(archive, testsupport::ReadFile(std::string(ENGINE_TABLES_DIR) + "/" +
                                                            c.tables));
      c.spoil(archive);
      typeProperty settings = FolderSettings(c.setting);
      EXPECT_EQ(0, Pelux_Config(&settings));
      EXPECT_EQ(-1, Pelux_Init());
      int code = 0;
      std::wstring trail;
      Pelux_GetLastErrorInfo(code, trail);
      EXPECT_EQ(c.code, code);
      const std::string text = CStringUtils::WStringToString(trail);
      EXPECT_NE(std::string::npos, text.find(c.says)) << text;
      EXPECT_NE(std::string::npos, text.find("Init.cpp : ")) << text;  // the step that failed
      if (std::string(c.says).find("is missing") == std::string::npos) {
        EXPECT_EQ(std::string::npos, text.find("is missing")) << text;
      }
    });
  }
}

// The tables are found in any case of their name, as mkarchive takes it and the Mac's volumes
// find it: tables.dat itself first, else the one file whose name differs in case only; two such
// files are both named and neither is taken, whatever order the folder lists them in.
TEST(Init, FindsTheTablesInAnyCaseOfTheirName) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // the test tables under each name; "-" first: garbage
    const char* ambiguous;           // the trail's line; null: the tables load
  } cases[] = {
      {"TABLES.DAT alone", {"TABLES.DAT"}, nullptr},
      {"tables.dat beside another case of it", {"tables.dat", "-TABLES.DAT"}, nullptr},
      {"two other cases of it", {"Tables.dat", "TABLES.DAT"},
       "tables.dat is ambiguous: \"/srv/velmora/TABLES.DAT\" and \"/srv/velmora/Tables.dat\" "
       "each name it; keep one : 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&c] {
      testsupport::MakeDirs("/Applications");
      testsupport::MakeDirs("/srv/velmora");
      for (const std::string& file : c.files)
        testsupport::WriteFile(
            "/srv/velmora/" + (file[0] == '-' ? file.substr(1) : file),
            file[0] == '-' ? std::string("not an archive")
                           : testsupport::ReadFile(std::string(ENGINE_TABLES_DIR) + "/tables.dat"));
      typeProperty settings = FolderSettings("/srv/velmora");
      EXPECT_EQ(0, Pelux_Config(&settings));
      if (c.ambiguous == nullptr) {
        ASSERT_EQ(0, Pelux_Init());
        RegisterTestImplementations();
        EXPECT_EQ(0, Probe());
        EXPECT_EQ(0, Pelux_Deinit());
        return;
      }
      EXPECT_EQ(-1, Pelux_Init());
      int code = 0;
      std::wstring trail;
      Pelux_GetLastErrorInfo(code, trail);
      const std::string text = CStringUtils::WStringToString(trail);
      EXPECT_NE(std::string::npos, text.find(c.ambiguous)) << text;
    });
  }
}

TEST(Init, ConfigStoresTheSettings) {
  RunInSandbox([] {
    struct Case {
      const char* given;
      const wchar_t* stored;
    };
    const Case folders[] = {
        {"/x", L"/x/"}, {"/x/", L"/x/"}, {"C:\\data\\", L"C:\\data\\"}, {"", L""}};
    for (const Case& c : folders) {
      typeProperty settings = FolderSettings(c.given);
      EXPECT_EQ(0, Pelux_Config(&settings));
      EXPECT_EQ(c.stored, StoredFolder()) << c.given;
    }

    typeProperty settings;
    settings.addMapVal(std::wstring(L"Use Q5 Bridges"), 7);
    settings.addMapVal(std::wstring(L"Callback teardown"), 1);
    EXPECT_EQ(0, Pelux_Config(&settings));
    EXPECT_EQ(L"7", WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Use Q5 Bridges"));
    EXPECT_EQ(1, Pelux::CCallbackController::getInstance()->getTearDownOption());
    EXPECT_EQ(L"", StoredFolder());  // a key not given changes nothing

    // A value of the wrong kind changes nothing; a teardown option other than 0 or 1 is
    // recorded as -3 and the call still succeeds.
    typeProperty wrong;
    wrong.addMapVal(std::wstring(L"Use Q5 Bridges"), std::wstring(L"9"));
    wrong.addMapVal(std::wstring(L"Callback teardown"), 2);
    EXPECT_EQ(0, Pelux_Config(&wrong));
    EXPECT_EQ(L"7", WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Use Q5 Bridges"));
    EXPECT_EQ(1, Pelux::CCallbackController::getInstance()->getTearDownOption());
    int code = 0;
    std::wstring text;
    Pelux_GetLastErrorInfo(code, text);
    EXPECT_EQ(-3, code);

    typeProperty notAMap(3);
    EXPECT_EQ(0, Pelux_Config(&notAMap));
    EXPECT_EQ(-3, Pelux_Config(nullptr));
  });
}

}  // namespace
