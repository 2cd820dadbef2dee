// Shared pieces of the antivirus tests: a framework started inside the sandbox on the antivirus
// test tables with the antivirus functions registered, and the makers of a vendor's fixture
// product tree (application bundles, property lists, SQLite stores made with SQL, definition
// files with chosen times, command-line tools that record their argument vector, running
// processes under a product's name).
//
// The test tables are put together from one fragment per vendor module in tables/ (see
// module.cmake and tables/Base.xml for the shared interface, methods and id ranges). A vendor's
// test file lays its product tree out with these helpers, calls its functions directly and runs
// its main methods end to end with Invoke.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Pelux.h"
#include "ProductFixtures.h"
#include "Property.h"

namespace avtest {

// Property lists, running processes and the readers of text, integer and list outputs.
using testsupport::FixtureProcess;
using testsupport::Int;
using testsupport::Text;
using testsupport::Texts;
using testsupport::WritePlist;

// The security interface of the test tables and its methods (tables/Base.xml).
const int kAntivirus = 1;
enum Method {
  kGetProductVersion = 1,
  kGetEngineVersion = 2,
  kGetDataFileVersion = 3,
  kGetDataFileTime = 4,
  kIsRTPEnabled = 5,
  kGetThreatLog = 6,
  kGetDataFileDir = 7,
  kGetDataFileSignature = 8,
  kScanFile = 9,
  kFullSystemScan = 10,
  kUpdate = 11,
  kSetRTP = 12,
  kGetModuleVersion = 13,
  kGetValue = 14,
  kGetLastScanTime = 15,
  kIsUpdateInProgress = 16,
  kIsRunning = 17,
  kGetExpirationDate = 18,
  kGetUpdateURLs = 19
};

// ---- the framework ----

// Inside the sandbox: /Applications made, the data-file folder set to the antivirus test tables,
// Pelux_Init and Pelux_InitStaticAntivirus. Fails the test (fatally) when start-up fails.
void StartAntivirusFramework();
// Runs `body` in the sandbox between StartAntivirusFramework and Pelux_Deinit.
bool RunWithAntivirusFramework(const std::function<void()>& body);
// Pelux_InvokeMethod on the antivirus interface; `output` is replaced by the call's output.
int Invoke(int productId, int methodId, typeProperty& output,
           typeProperty* input = nullptr, const std::wstring& version = L"0");
// Calls an implementation function directly with the ids of a product and method of the test
// tables (so table inputs are found) and a fresh output.
int CallDirect(ImplementationFunction function, int productId, int methodId, typeProperty* input,
               typeProperty& output, const std::wstring& version = L"0");
// CallBare: every id 0, no version and a fresh output.
using testsupport::CallBare;

// ---- inputs ----

// A path as a text value.
typeProperty Path(const wchar_t* path);
typeProperty Path(const std::string& path);  // each byte widened
// A scan input: "ScanPaths" and, unless `clean` is negative, "ScanAndClean".
typeProperty ScanInput(const typeProperty& paths, int clean = -1);
typeProperty ScanInput(std::initializer_list<typeProperty> paths, int clean = -1);
// The scan inputs that a scan taking a list of paths and offering no cleaning refuses, each with
// its code: none at all, "ScanAndClean" missing, "ScanPaths" missing, the paths as one text,
// cleaning asked for, an empty list.
struct ScanRefusal {
  bool given;          // false: no input at all
  typeProperty input;
  int rc;
};
std::vector<ScanRefusal> ScanRefusals();
// A threat-log input holding one filter.
typeProperty ThreatFilter(const wchar_t* key, const typeProperty& value);
typeProperty ThreatFilter(const wchar_t* key, int value);

// ---- the product tree ----

// An application bundle at `appPath` whose Info.plist holds CFBundleIdentifier and each
// key/string pair of `keys`.
void MakeApplication(const std::string& appPath, const std::string& bundleId,
                     const std::vector<std::pair<std::string, std::string>>& keys);
// A new SQLite database file (parent folders made) holding what `sql` creates. Fails the test
// when the SQL fails.
void MakeSqliteStore(const std::string& path, const std::string& sql);
// Sets the modification (and access) time of a file to `seconds` since 1970.
void SetModificationTime(const std::string& path, time_t seconds);
// A command-line tool at `path` that writes each of its arguments on one line of
// ArgvFile(path), prints `output` on standard output and ends with `exitStatus`.
void RecordingTool(const std::string& path, const std::string& output, int exitStatus = 0);
std::string ArgvFile(const std::string& toolPath);
// The arguments the tool at `toolPath` got on its last run (empty when it never ran).
std::vector<std::string> RecordedArgv(const std::string& toolPath);

// ---- reading outputs ----

std::wstring TextAt(const typeProperty& map, const std::wstring& key);
int IntAt(const typeProperty& map, const std::wstring& key, int fallback = -999);
// The records under "Threats" (empty when the key is missing or holds no list).
std::vector<typeProperty> Threats(const typeProperty& output);
// The "ThreatName" of each of those records, in order.
std::vector<std::wstring> ThreatNames(const typeProperty& output);
// "YYYY/MM/DD hh:mm:ss" of a time value ("" for another kind).
std::wstring TimeText(const typeProperty& value);
std::wstring TimeTextAt(const typeProperty& map, const std::wstring& key);

}  // namespace avtest
