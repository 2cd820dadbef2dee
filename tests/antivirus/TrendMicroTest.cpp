// Trend Micro readers: the scanner's README and tmavmac.xml, the UIMgmt executable, bundle
// versions, an SQLite store, the configuration property lists and the scanner's real-time
// state; directly and through the dispatcher (products of tables/TrendMicro.xml).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "TrendMicro.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kScanner3Beta = 16010;
const int kTrendMicro1 = 16020;
const int kWithoutInnerKey = 16021;
const int kSmartSurfing = 16030;
const int kVirusBuster = 16040;
const int kSqliteEngine = 16050;

const char kReadme[] = "/opt/TrendMicro/TMAVMacintosh/README";
const char kScannerSettings[] = "/opt/TrendMicro/TMAVMacintosh/tmavmac.xml";
const char kCoreTool[] = "/opt/TrendMicro/TMAVMacintosh/TMAVMAC.services/tmavmaccore";
const char kServiceProgram[] = "/opt/TrendMicro/TMAVMacintosh/TMAVMAC.services/tmavmachttpd";
const char kUIMgmt[] =
    "/Library/Application Support/TrendMicro/TmccMac/UIMgmt.app/Contents/MacOS/UIMgmt";
const char kConfigurationFolder[] = "/Library/Application Support/TrendMicro/common/conf";
const char kConfigurationList[] =
    "/Library/Application Support/TrendMicro/common/conf/fixture.plist";
const char kSmartSurfingFolder[] = "/Library/Application Support/TrendMicro/Fixture SmartSurfing";
const char kEngineStore[] = "/Library/Application Support/TrendMicro/Fixture/engine.db";

// tmavmac.xml with the given entries, as the scanner writes them.
void WriteScannerSettings(const std::string& entries) {
  testsupport::WriteFile(kScannerSettings,
                         "<?xml version=\"1.0\"?>\n<Settings>\n" + entries + "</Settings>\n");
}

std::string Entry(const std::string& name, const std::string& value) {
  return "  <Item Name=\"" + name + "\" Value=\"" + value + "\"/>\n";
}

// The configuration list with `inner` inside the dictionary `outer` (raw XML of the value).
void WriteConfiguration(const std::string& outer, const std::string& inner,
                        const std::string& valueXml) {
  WritePlist(kConfigurationList, "<dict><key>" + outer + "</key><dict><key>" + inner + "</key>" +
                                     valueXml + "</dict></dict>");
}

int Direct(ImplementationFunction function, int productId, int methodId, typeProperty& output,
           typeProperty* input = nullptr) {
  return CallDirect(function, productId, methodId, input, output);
}

// The engine-version inputs of the SQLite reader, `table` and `key` as given.
typeProperty SqliteInput(const std::wstring& table, const std::wstring& key) {
  typeProperty input;
  input.addMapVal(std::wstring(L"SQLite_PATH_FILE"),
                  std::wstring(L"/Library/Application Support/TrendMicro/Fixture/engine.db"));
  input.addMapVal(std::wstring(L"SQLite_TABLE_NAME"), table);
  input.addMapVal(std::wstring(L"SQLite_COLUMN_SELECT_NAME"), std::wstring(L"version"));
  input.addMapVal(std::wstring(L"SQLite_COLUMN_FROM_NAME"), std::wstring(L"name"));
  input.addMapVal(std::wstring(L"SQLite_COLUMN_FROM_VALUE"), key);
  input.addMapVal(std::wstring(L"RET_TYPE"), std::wstring(L"STRING"));
  return input;
}

}  // namespace

TEST(AntivirusTrendMicro, ScannerReadmeVersion) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_TrendMicro3Beta_GetProductVersion, output));
    const struct {
      const char* readme;
      int rc;
      const wchar_t* version;
    } cases[] = {
        {"Trend Micro scanner\nVersion 3.0\nBuild 1024\n", 0, L"3.0"},
        {"Version: 3.0\n", 0, L": 3.0"},  // only blanks, tabs and line feeds are trimmed
        {"Version\t 3.5 \t", 0, L"3.5"},
        {"Release notes\nVersion \nVersion 4.0\n", -1, L""},  // the first one counts
        {"Release notes only\n", -1, L""},
        {"", -1, L""},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(kReadme, c.readme);
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_TrendMicro3Beta_GetProductVersion, output))
          << c.readme;
      EXPECT_EQ(c.rc == 0 ? std::vector<std::wstring>{c.version} : std::vector<std::wstring>{},
                Texts(output))
          << c.readme;
    }
  });
}

TEST(AntivirusTrendMicro, UIMgmtEngineMarker) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_TrendMicro1_GetEngineVersion, output));
    const std::string marker = "dt_CP_lstUpd";
    const std::string zeros("\0\0\0", 3);
    const struct {
      std::string bytes;
      int rc;
      std::wstring engine;
    } cases[] = {
        {"\x7f" "ELF" + zeros + marker + zeros + "9.500.1005" + zeros + "tail", 0, L"9.500.1005"},
        {marker + "8.0" + marker + "9.0", 0, L"8.0" + std::wstring(L"dt_CP_lstUpd9.0")},
        {marker + "\x80\xe9\xff", 0, std::wstring{wchar_t(0x80), wchar_t(0xe9), wchar_t(0xff)}},
        {"header" + marker, -1, L""},
        {"header" + marker + zeros, -1, L""},
        {"no marker at all", -1, L""},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(kUIMgmt, c.bytes, 0755);
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_TrendMicro1_GetEngineVersion, output));
      EXPECT_EQ(c.engine, Text(output));
    }
  });
}

TEST(AntivirusTrendMicro, BundleVersions) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    EXPECT_EQ(-1, Direct(AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion, kSmartSurfing,
                         kGetProductVersion, output));
    MakeApplication("/Applications/Trend Micro Smart Surfing.app",
                    "com.trendmicro.fixture.smartsurfing", {{"CFBundleShortVersionString", "1.5"}});
    // The version is found, but the product's folder is missing: -1 with the version kept.
    EXPECT_EQ(-1, Direct(AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion, kSmartSurfing,
                         kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.5"}, Texts(output));
    testsupport::WriteFile(kSmartSurfingFolder, "a file, not a folder");
    EXPECT_EQ(-1, Direct(AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion, kSmartSurfing,
                         kGetProductVersion, output));
    ASSERT_EQ(0, ::unlink(kSmartSurfingFolder));
    testsupport::MakeDirs(kSmartSurfingFolder);
    EXPECT_EQ(0, Invoke(kSmartSurfing, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.5"}, Texts(output));

    // VirusBuster: the first primary pattern whose application passes the condition.
    EXPECT_EQ(-1, Invoke(kVirusBuster, kGetProductVersion, output));
    MakeApplication("/Applications/VirusBuster.app", "com.trendmicro.fixture.virusbuster",
                    {{"CFBundleName", "VirusBuster"}, {"CFBundleShortVersionString", "2.1.3"}});
    EXPECT_EQ(0, Invoke(kVirusBuster, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"2.1.3"}, Texts(output));
    MakeApplication("/Applications/VirusBuster.app", "com.trendmicro.fixture.virusbuster",
                    {{"CFBundleName", "Other Product"}, {"CFBundleShortVersionString", "2.1.3"}});
    EXPECT_EQ(-1, Invoke(kVirusBuster, kGetProductVersion, output));
    MakeApplication("/Applications/VirusBuster.app", "com.trendmicro.fixture.virusbuster",
                    {{"CFBundleName", "VirusBuster"}, {"CFBundleShortVersionString", ""}});
    EXPECT_EQ(-1, Invoke(kVirusBuster, kGetProductVersion, output));
  });
}

TEST(AntivirusTrendMicro, EngineVersionFromSqlite) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    EXPECT_EQ(-6, Invoke(kSqliteEngine, kGetEngineVersion, output));
    const struct {
      const char* stored;  // null: no row
      int rc;
      const wchar_t* engine;
    } cases[] = {
        {"9.5", 0, L"9.500"},          {"9.50", 0, L"9.50"},
        {"9.1.1001", 0, L"9.100.1001"}, {"9.750.1007", 0, L"9.750.1007"},
        {"9", 0, L"9"},                {"9..5", 0, L"9.500"},
        {"", -6, L""},                 {nullptr, -6, L""},
    };
    for (const auto& c : cases) {
      std::string sql = "CREATE TABLE components (name TEXT, version TEXT);";
      if (c.stored != nullptr)
        sql += std::string("INSERT INTO components VALUES ('Virus Scan Engine', '") + c.stored +
               "');";
      MakeSqliteStore(kEngineStore, sql);
      EXPECT_EQ(c.rc, Invoke(kSqliteEngine, kGetEngineVersion, output)) << c.stored;
      EXPECT_EQ(c.engine, Text(output)) << c.stored;
    }

    // Names are quoted identifiers and the key a bound value: neither changes the statement.
    MakeSqliteStore(kEngineStore,
                    "CREATE TABLE components (name TEXT, version TEXT);"
                    "INSERT INTO components VALUES ('Virus Scan Engine', '9.5');"
                    "CREATE TABLE \"odd \"\"name\"\"\" (name TEXT, version TEXT);"
                    "INSERT INTO \"odd \"\"name\"\"\" VALUES ('x', '7.1');");
    typeProperty input = SqliteInput(L"components\" WHERE 1=1 --", L"Virus Scan Engine");
    EXPECT_EQ(-16, CallDirect(AntivirusImpl_TrendMicro_GetEngineVersion, kSqliteEngine,
                              kGetEngineVersion, &input, output));
    input = SqliteInput(L"components", L"x' OR '1'='1");
    EXPECT_EQ(-6, CallDirect(AntivirusImpl_TrendMicro_GetEngineVersion, kSqliteEngine,
                             kGetEngineVersion, &input, output));
    input = SqliteInput(L"odd \"name\"", L"x");
    EXPECT_EQ(0, CallDirect(AntivirusImpl_TrendMicro_GetEngineVersion, kSqliteEngine,
                            kGetEngineVersion, &input, output));
    EXPECT_EQ(L"7.100", Text(output));

    // A missing input is narrowed; another kind of input passes its -4.
    typeProperty partial = SqliteInput(L"components", L"Virus Scan Engine");
    partial.addMapVal(std::wstring(L"SQLite_COLUMN_SELECT_NAME"), 5);
    EXPECT_EQ(-4, CallDirect(AntivirusImpl_TrendMicro_GetEngineVersion, kSqliteEngine,
                             kGetEngineVersion, &partial, output));
    typeProperty none;
    none.addMapVal(std::wstring(L"SQLite_PATH_FILE"), std::wstring(L"/x.db"));
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_TrendMicro_GetEngineVersion, kSqliteEngine,
                             kGetEngineVersion, &none, output));
  });
}

TEST(AntivirusTrendMicro, ConfigurationBooleansAndTimes) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kTrendMicro1, kIsRTPEnabled, output));

    const struct {
      const char* valueXml;
      int rc;
      int state;
    } booleans[] = {
        {"<true/>", 0, 1},
        {"<false/>", 0, 0},
        {"<string>YES</string>", 0, 1},
        {"<string>NO</string>", 0, 0},
        {"<string>1</string>", 0, 1},
        {"<string>yes</string>", -4, -999},
        {"<integer>1</integer>", -4, -999},
        {"<string></string>", -4, -999},
    };
    for (const auto& b : booleans) {
      WriteConfiguration("RealtimeScan", "Enabled", b.valueXml);
      EXPECT_EQ(b.rc, Invoke(kTrendMicro1, kIsRTPEnabled, output)) << b.valueXml;
      EXPECT_EQ(b.state, Int(output)) << b.valueXml;
    }
    WriteConfiguration("RealtimeScan", "Other", "<true/>");
    EXPECT_EQ(-1, Invoke(kTrendMicro1, kIsRTPEnabled, output));
    WriteConfiguration("Other", "Enabled", "<true/>");
    EXPECT_EQ(-1, Invoke(kTrendMicro1, kIsRTPEnabled, output));
    WriteConfiguration("RealtimeScan", "Enabled", "<true/>");
    EXPECT_EQ(-1, Invoke(kWithoutInnerKey, kIsRTPEnabled, output));

    const struct {
      const char* valueXml;
      int rc;
      const wchar_t* time;
    } times[] = {
        {"<string>662688000</string>", 0, L"1991/01/01 00:00:00"},
        {"<string>662687999</string>", -1, L""},
        {"<string> 1273795200 seconds</string>", 0, L"2010/05/14 00:00:00"},
        {"<string>no digits</string>", -1, L""},
        {"<integer>1273795200</integer>", -4, L""},
        {"<string>99999999999999999</string>", -1, L""},  // no calendar time for it
    };
    for (const auto& t : times) {
      WriteConfiguration("Pattern", "LastUpdate", t.valueXml);
      EXPECT_EQ(t.rc, Invoke(kTrendMicro1, kGetDataFileTime, output)) << t.valueXml;
      EXPECT_EQ(t.time, TimeText(output)) << t.valueXml;
    }
  });
}

// The list's name comes from the tables and names a file in the configuration folder only; the
// caller must be allowed to read it.
TEST(AntivirusTrendMicro, ConfigurationFileNameAndPermissions) {
  RunInSandbox([] {
    WriteConfiguration("RealtimeScan", "Enabled", "<string>secret</string>");
    testsupport::WriteFile("/Library/Application Support/TrendMicro/common/elsewhere.plist",
                           testsupport::ReadFile(kConfigurationList));
    std::wstring value;
    for (const wchar_t* name :
         {L"../elsewhere.plist", L"", L".", L"..", L"sub/fixture.plist",
          L"/Library/Application Support/TrendMicro/common/elsewhere.plist"}) {
      value = L"untouched";
      EXPECT_EQ(-1, AntivirusImpl_TrendMicro1_GetXMLValue(name, L"RealtimeScan", L"Enabled", value))
          << name;
      EXPECT_EQ(L"untouched", value);
    }
    EXPECT_EQ(0, AntivirusImpl_TrendMicro1_GetXMLValue(L"fixture.plist", L"RealtimeScan",
                                                       L"Enabled", value));
    EXPECT_EQ(L"secret", value);
    EXPECT_EQ(-1, AntivirusImpl_TrendMicro1_GetXMLValue(L"missing.plist", L"RealtimeScan",
                                                        L"Enabled", value));

    // Another user: a list it may not read by its mode, and a folder it may not enter.
    ASSERT_EQ(0, ::chmod(kConfigurationList, 0600));
    testsupport::RunAsUnprivileged([] {
      std::wstring text;
      EXPECT_EQ(-32, AntivirusImpl_TrendMicro1_GetXMLValue(L"fixture.plist", L"RealtimeScan",
                                                           L"Enabled", text));
    });
    ASSERT_EQ(0, ::chmod(kConfigurationList, 0644));
    testsupport::RunAsUnprivileged([] {
      std::wstring text;
      EXPECT_EQ(0, AntivirusImpl_TrendMicro1_GetXMLValue(L"fixture.plist", L"RealtimeScan",
                                                         L"Enabled", text));
    });
    ASSERT_EQ(0, ::chmod(kConfigurationFolder, 0700));
    testsupport::RunAsUnprivileged([] {
      std::wstring text;
      EXPECT_EQ(-32, AntivirusImpl_TrendMicro1_GetXMLValue(L"fixture.plist", L"RealtimeScan",
                                                           L"Enabled", text));
    });
  });
}

TEST(AntivirusTrendMicro, ScannerSettingsEntries) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_TrendMicro3Beta_GetDataFileVersion, output));
    WriteScannerSettings(Entry("PatternDate", "2010-05-14") + Entry("PatternVersion", "7.123.00") +
                         Entry("EngineVersion", "9.500.1005") + Entry("Empty", "") +
                         "  <Item Name=\"Valueless\"/>\n");
    EXPECT_EQ(0, CallBare(AntivirusImpl_TrendMicro3Beta_GetDataFileTime, output));
    EXPECT_EQ(L"2010/05/14 00:00:00", TimeText(output));
    EXPECT_EQ(0, CallBare(AntivirusImpl_TrendMicro3Beta_GetDataFileVersion, output));
    EXPECT_EQ(L"7.123.00", Text(output));
    EXPECT_EQ(0, CallBare(AntivirusImpl_TrendMicro3Beta_GetEngineVersion, output));
    EXPECT_EQ(L"9.500.1005", Text(output));

    const struct {
      const char* name;
      int rc;
      const wchar_t* value;
    } entries[] = {
        {"PatternVersion", 0, L"7.123.00"},
        {"Empty", -1, L""},
        {"Missing", -1, L""},
        {"Valueless", -1, L""},
    };
    for (const auto& e : entries) {
      std::wstring value;
      const std::string name = e.name;
      EXPECT_EQ(e.rc, AntivirusImpl_TrendMicro3Beta_GetValueFromXml(
                          std::wstring(name.begin(), name.end()), value))
          << e.name;
      EXPECT_EQ(e.value, value) << e.name;
    }

    // Dates: blanks or hyphens between the fields; anything else gives -1.
    const struct {
      const char* date;
      int rc;
      const wchar_t* time;
    } dates[] = {{"2010 05 14", 0, L"2010/05/14 00:00:00"},
                 {"2010-13-14", -1, L""},
                 {"May fourteenth", -1, L""}};
    for (const auto& d : dates) {
      WriteScannerSettings(Entry("PatternDate", d.date));
      EXPECT_EQ(d.rc, CallBare(AntivirusImpl_TrendMicro3Beta_GetDataFileTime, output)) << d.date;
      EXPECT_EQ(d.time, TimeText(output)) << d.date;
    }
    // A value without its closing "/>" runs to the end of the file.
    testsupport::WriteFile(kScannerSettings, "<Item Name=\"PatternVersion\" Value=\"7.5");
    EXPECT_EQ(0, CallBare(AntivirusImpl_TrendMicro3Beta_GetDataFileVersion, output));
    EXPECT_EQ(L"7.5", Text(output));

    // Another user gets -32 from every reader, although the file is readable.
    WriteScannerSettings(Entry("PatternDate", "2010-05-14") + Entry("PatternVersion", "7.1") +
                         Entry("EngineVersion", "9.5"));
    ASSERT_EQ(0, ::chmod(kScannerSettings, 0644));
    testsupport::RunAsUnprivileged([] {
      typeProperty result;
      EXPECT_EQ(-32, CallBare(AntivirusImpl_TrendMicro3Beta_GetDataFileTime, result));
      EXPECT_EQ(-32, CallBare(AntivirusImpl_TrendMicro3Beta_GetDataFileVersion, result));
      EXPECT_EQ(-32, CallBare(AntivirusImpl_TrendMicro3Beta_GetEngineVersion, result));
      EXPECT_EQ(0, result.getType());
    });
  });
}

TEST(AntivirusTrendMicro, ScannerRealTimeState) {
  RunInSandbox([] {
    typeProperty output;
    // No service process: off without reading tmavmac.xml (missing here) or asking the core tool.
    RecordingTool(kCoreTool, "running");
    EXPECT_EQ(0, CallBare(AntivirusImpl_TrendMicro3Beta_IsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_TRUE(RecordedArgv(kCoreTool).empty());

    FixtureProcess service(kServiceProgram);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_TrendMicro3Beta_IsRTPEnabled, output));
    const struct {
      const char* setting;
      const char* status;  // null: no core tool
      int rc;
      int state;
    } cases[] = {
        {" 1\n", "tmavmacmod module is running", 0, 1},
        {" 1\n", "kernel: tmavmacmod module is stopped\n", -4, -999},
        {"1", nullptr, -1, -999},  // a missing tool never reads as protection on
        {"0", nullptr, 0, 0},
        {"\t0 ", "tmavmacmod module is stopped", 0, 0},
        {"9", nullptr, -4, -999},
        {"2", nullptr, -1, -999},
        {"10", nullptr, -1, -999},
    };
    for (const auto& c : cases) {
      ::unlink(kCoreTool);
      ::unlink(ArgvFile(kCoreTool).c_str());
      if (c.status != nullptr) RecordingTool(kCoreTool, c.status);
      WriteScannerSettings(Entry("RealtimeScan", c.setting));
      typeProperty state;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_TrendMicro3Beta_IsRTPEnabled, state)) << c.setting;
      EXPECT_EQ(c.state, Int(state)) << c.setting;
    }
    RecordingTool(kCoreTool, "tmavmacmod module is running");
    WriteScannerSettings(Entry("RealtimeScan", "1"));
    EXPECT_EQ(0, CallBare(AntivirusImpl_TrendMicro3Beta_IsRTPEnabled, output));
    EXPECT_EQ(std::vector<std::string>{"status"}, RecordedArgv(kCoreTool));
  });
}

TEST(AntivirusTrendMicro, ScannerMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    testsupport::WriteFile(kReadme, "Version 3.0\n");
    WriteScannerSettings(Entry("PatternDate", "2010-05-14") + Entry("PatternVersion", "7.123.00") +
                         Entry("EngineVersion", "9.500.1005"));
    typeProperty output;
    EXPECT_EQ(0, Invoke(kScanner3Beta, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"3.0"}, Texts(output));
    EXPECT_EQ(0, Invoke(kScanner3Beta, kGetEngineVersion, output));
    EXPECT_EQ(L"9.500.1005", Text(output));
    EXPECT_EQ(0, Invoke(kScanner3Beta, kGetDataFileVersion, output));
    EXPECT_EQ(L"7.123.00", Text(output));
    EXPECT_EQ(0, Invoke(kScanner3Beta, kGetDataFileTime, output));
    EXPECT_EQ(L"2010/05/14 00:00:00", TimeText(output));

    testsupport::WriteFile(kUIMgmt, std::string("dt_CP_lstUpd\0" "8.950", 18), 0755);
    EXPECT_EQ(0, Invoke(kTrendMicro1, kGetEngineVersion, output));
    EXPECT_EQ(L"8.950", Text(output));
  });
}
