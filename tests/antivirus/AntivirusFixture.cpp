#include "AntivirusFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Sandbox.h"
#include "TestHelpers.h"
#include "StaticMap.h"

namespace avtest {

void StartAntivirusFramework() {
  testsupport::StartFramework(ANTIVIRUS_TABLES_DIR, Pelux_InitStaticAntivirus);
}

bool RunWithAntivirusFramework(const std::function<void()>& body) {
  return testsupport::RunWithFramework(ANTIVIRUS_TABLES_DIR, Pelux_InitStaticAntivirus, body);
}

int Invoke(int productId, int methodId, typeProperty& output, typeProperty* input,
           const std::wstring& version) {
  return testsupport::InvokeMethod(productId, kAntivirus, methodId, output, input, version);
}

int CallDirect(ImplementationFunction function, int productId, int methodId, typeProperty* input,
               typeProperty& output, const std::wstring& version) {
  return testsupport::CallWithIds(function, productId, kAntivirus, methodId, output, input,
                                  version);
}

typeProperty Path(const wchar_t* path) { return typeProperty(std::wstring(path)); }

typeProperty Path(const std::string& path) {
  return typeProperty(std::wstring(path.begin(), path.end()));
}

typeProperty ScanInput(const typeProperty& paths, int clean) {
  typeProperty input;
  input.addMapVal(std::wstring(L"ScanPaths"), paths);
  if (clean >= 0) input.addMapVal(std::wstring(L"ScanAndClean"), clean);
  return input;
}

typeProperty ScanInput(std::initializer_list<typeProperty> paths, int clean) {
  return ScanInput(testsupport::List(paths), clean);
}

std::vector<ScanRefusal> ScanRefusals() {
  typeProperty noClean;
  noClean.addMapVal(std::wstring(L"ScanPaths"), testsupport::List({Path(L"/a")}));
  typeProperty noPaths;
  noPaths.addMapVal(std::wstring(L"ScanAndClean"), 0);
  return {{false, typeProperty(), -3},
          {true, noClean, -3},
          {true, noPaths, -3},
          {true, ScanInput(Path(L"/a"), 0), -3},
          {true, ScanInput({Path(L"/a")}, 1), -2},
          {true, ScanInput({}, 0), -35}};
}

typeProperty ThreatFilter(const wchar_t* key, const typeProperty& value) {
  typeProperty input;
  input.addMapVal(std::wstring(key), value);
  return input;
}

typeProperty ThreatFilter(const wchar_t* key, int value) {
  return ThreatFilter(key, typeProperty(value));
}

void MakeApplication(const std::string& appPath, const std::string& bundleId,
                     const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string dict = "<dict>\n<key>CFBundleIdentifier</key><string>" + bundleId + "</string>\n";
  for (const auto& key : keys)
    dict += "<key>" + key.first + "</key><string>" + key.second + "</string>\n";
  WritePlist(appPath + "/Contents/Info.plist", dict + "</dict>");
}

void MakeSqliteStore(const std::string& path, const std::string& sql) {
  const std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) testsupport::MakeDirs(path.substr(0, slash));
  ::unlink(path.c_str());
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(SQLITE_OK, rc) << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

void SetModificationTime(const std::string& path, time_t seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(0, ::utimes(path.c_str(), times)) << path;
}

std::string ArgvFile(const std::string& toolPath) { return toolPath + ".argv"; }

void RecordingTool(const std::string& path, const std::string& output, int exitStatus) {
  // The output travels in a here-document with a quoted end word, so nothing in it is expanded.
  testsupport::FakeCommand(path, "printf '%s\\n' \"$@\" > '" + ArgvFile(path) +
                                     "'\ncat <<'FIXTURE_OUTPUT_END'\n" + output +
                                     "\nFIXTURE_OUTPUT_END\nexit " + std::to_string(exitStatus));
}

std::vector<std::string> RecordedArgv(const std::string& toolPath) {
  std::vector<std::string> argv;
  std::ifstream in(ArgvFile(toolPath));
  for (std::string line; std::getline(in, line);) argv.push_back(line);
  return argv;
}

std::wstring TextAt(const typeProperty& map, const std::wstring& key) {
  std::wstring text;
  map.getMapVal(key, text);
  return text;
}

int IntAt(const typeProperty& map, const std::wstring& key, int fallback) {
  int number = fallback;
  if (map.getMapVal(key, number) != 0) number = fallback;
  return number;
}

std::vector<typeProperty> Threats(const typeProperty& output) {
  std::vector<typeProperty> records;
  output.getMapVal(std::wstring(L"Threats"), records);
  return records;
}

std::vector<std::wstring> ThreatNames(const typeProperty& output) {
  std::vector<std::wstring> names;
  for (const typeProperty& record : Threats(output)) names.push_back(TextAt(record, L"ThreatName"));
  return names;
}

std::wstring TimeText(const typeProperty& value) {
  typeTime time;
  if (value.getVal(time) != 0) return std::wstring();
  return time.toString();
}

std::wstring TimeTextAt(const typeProperty& map, const std::wstring& key) {
  typeProperty value;
  map.getMapVal(key, value);
  return TimeText(value);
}

}  // namespace avtest
