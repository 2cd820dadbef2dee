// The script route end to end: Pelux_InvokeMethod -> dispatcher -> script host -> a script of
// scpt.dat -> the result converted back. Each test runs in the sandbox on a copy of the test
// data-file folder (tables.dat, scpt.dat), so that it can take files away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LuaBridge.h"
#include "LuaInterface.h"
#include "Pelux.h"
#include "PeluxTypes.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"
#include "Waiting.h"

namespace {

using testsupport::List;

const char kDataFolder[] = "/Library/Application Support/ScriptHostTest";

void CopyFixture(const std::string& name) {
  testsupport::WriteFile(std::string(kDataFolder) + "/" + name,
                         testsupport::ReadFile(std::string(SCRIPTHOST_DATA_DIR) + "/" + name));
}

// Lays out the data-file folder (tables.dat, and scpt.dat when asked for) and starts the
// framework on it.
void Start(bool withScripts = true) {
  testsupport::MakeDirs("/Applications");
  CopyFixture("tables.dat");
  if (withScripts) CopyFixture("scpt.dat");
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"),
                     std::wstring(kDataFolder, kDataFolder + sizeof kDataFolder - 1));
  ASSERT_EQ(0, Pelux_Config(&settings));
  ASSERT_EQ(0, Pelux_Init());
}

bool RunWithScripts(const std::function<void()>& body, bool withScripts = true) {
  return testsupport::RunInSandbox([&] {
    Start(withScripts);
    if (::testing::Test::HasFatalFailure()) return;
    body();
    Pelux_Deinit();
  });
}

int Call(int method, typeProperty* input, typeProperty* output) {
  return Pelux_InvokeMethod(1, 1, method, L"1", input, output, nullptr);
}

// The error trail of the last call.
std::wstring Trail() {
  int code = 0;
  std::wstring text;
  Pelux_GetLastErrorInfo(code, text);
  return text;
}

std::wstring TextAt(const typeProperty& map, const wchar_t* key) {
  std::wstring text;
  map.getMapVal(std::wstring(key), text);
  return text;
}

typeProperty W(const wchar_t* text) { return typeProperty(std::wstring(text)); }

TEST(ScriptHost, ResultsAndCodes) {
  struct Case {
    int method;
    int expected;
    typeProperty output;
  };
  typeProperty holes;
  holes.addMapVal(std::wstring(L"1"), W(L"one"));
  holes.addMapVal(std::wstring(L"3"), W(L"three"));
  const Case cases[] = {
      {3, 0, W(L"x")},                                             // {L"x", rc = 5}
      {4, -6, W(L"x")},                                            // {L"x", rc = -6}
      {5, -2, typeProperty()},                                     // {rc = -2}: output untouched
      {6, 0, List({typeProperty(1), typeProperty(2), typeProperty(3)})},
      {7, 0, holes},                                               // indexes 1 and 3: a map
      {8, 0, typeProperty(3)},                                     // 3.9
      {9, 0, typeProperty(-3)},                                    // -3.9
      {10, 0, typeProperty()},                                     // nil
      {11, 0, List({typeProperty(1), typeProperty(0)})},           // true, false
      {12, -36, typeProperty()},                                   // a function
      {15, -36, typeProperty()},                                   // a table holding itself
  };
  RunWithScripts([&] {
    for (const Case& c : cases) {
      typeProperty output;
      EXPECT_EQ(c.expected, Call(c.method, nullptr, &output)) << "method " << c.method;
      EXPECT_TRUE(c.output == output) << "method " << c.method << ": "
                                      << CStringUtils::WStringToString(output.toPrettyString(0));
      if (c.method == 4) {
        int code = 0;
        std::wstring text;
        Pelux_GetLastErrorInfo(code, text);
        EXPECT_EQ(-6, code);
      }
    }

    // A time object comes back as a time.
    typeProperty output;
    ASSERT_EQ(0, Call(13, nullptr, &output));
    ASSERT_EQ(2, output.getType());
    typeTime time;
    output.getVal(time);
    EXPECT_EQ(2011, time.getYear());
    EXPECT_EQ(24, time.getDay());
    EXPECT_EQ(30, time.getSeconds());
  });
}

TEST(ScriptHost, InputsReachTheScript) {
  RunWithScripts([] {
    // A map of a wide string and an integer: two string keys, a wide string and a number.
    typeProperty input;
    input.addMapVal(std::wstring(L"text"), W(L"hello"));
    input.addMapVal(std::wstring(L"count"), 5);
    typeProperty output;
    ASSERT_EQ(0, Call(2, &input, &output));
    EXPECT_EQ(L"wstring", TextAt(output, L"text"));
    EXPECT_EQ(L"number", TextAt(output, L"count"));
    int count = 0;
    output.getMapVal(std::wstring(L"value"), count);
    EXPECT_EQ(5, count);

    // A vector of two wide strings: the keys 1 and 2.
    typeProperty vector = List({W(L"a"), W(L"b")});
    ASSERT_EQ(0, Call(27, &vector, &output));
    EXPECT_TRUE(List({W(L"wstring"), W(L"wstring"), typeProperty(2)}) == output);

    // A time arrives as its text.
    const typeTime time(0, 5, 4, 3, 2, 1, 2012);
    typeProperty timeInput(time);
    ASSERT_EQ(0, Call(28, &timeInput, &output));
    EXPECT_TRUE(List({W(L"wstring"), typeProperty(time.toString())}) == output);

    // Nested values go there and back unchanged.
    typeProperty nested;
    nested.addMapVal(std::wstring(L"list"), List({typeProperty(7), W(L"seven")}));
    nested.addMapVal(std::wstring(L"name"), W(L"n\u00e4me"));
    ASSERT_EQ(0, Call(1, &nested, &output));
    EXPECT_TRUE(nested == output);

    // A byte stream anywhere in the input is refused before the script runs.
    typeProperty withBytes;
    withBytes.addMapVal(std::wstring(L"bytes"), typeByteStream());
    EXPECT_EQ(-35, Call(1, &withBytes, &output));
  });
}

// A chain of maps `levels` deep around the integer 7: {next = {next = ... 7}}, built from the
// inside out without copying what is built.
typeProperty MapChain(int levels) {
  hash_map<std::wstring, typeProperty> entries;
  entries[L"next"].setVal(7);
  for (int i = 1; i < levels; ++i) {
    hash_map<std::wstring, typeProperty> outer;
    outer[L"next"].setVal(std::move(entries));
    entries = std::move(outer);
  }
  typeProperty chain;
  chain.setVal(std::move(entries));
  return chain;
}

TEST(ScriptHost, DeepInputsConvertUpToTheNestingCap) {
  RunWithScripts([] {
    // 1,000 levels reach the script and come back whole; one more is refused.
    typeProperty deep = MapChain(1000);
    typeProperty output;
    ASSERT_EQ(0, Call(1, &deep, &output));
    EXPECT_TRUE(deep == output);
    typeProperty tooDeep = MapChain(1001);
    EXPECT_EQ(-35, Call(1, &tooDeep, &output));
  });
}

// A result is a graph whose shared parts convert into copies each: past a million values or
// 256 MiB of wide text the call gives -36, saying why, before anything is converted.
TEST(ScriptHost, ResultsPastTheSizeBoundsAreRefused) {
  RunWithScripts([] {
    const struct {
      int method;
      const wchar_t* why;
    } cases[] = {
        {29, L"the script's result holds too many values"},          // 2^22 leaves
        {30, L"the script's result holds too many bytes of text"},  // 5 x 16 MiB
    };
    for (const auto& c : cases) {
      typeProperty output;
      EXPECT_EQ(-36, Call(c.method, nullptr, &output)) << "method " << c.method;
      EXPECT_NE(std::wstring::npos, Trail().find(c.why)) << CStringUtils::WStringToString(Trail());
    }
    typeProperty output;
    ASSERT_EQ(0, Call(6, nullptr, &output));
    EXPECT_TRUE(List({typeProperty(1), typeProperty(2), typeProperty(3)}) == output);
  });
}

TEST(ScriptHost, CandidatesAndLibraries) {
  RunWithScripts([] {
    // A script failing with -6, then one that echoes the input with its table input.
    typeProperty output;
    EXPECT_EQ(0, Call(21, nullptr, &output));
    EXPECT_EQ(L"table1", TextAt(output, L"K1"));

    // The Pelux module, the XML functions and the SQLite binding are there.
    ASSERT_EQ(0, Call(22, nullptr, &output));
    EXPECT_TRUE(List({W(L"table"), W(L"function"), W(L"table"), typeProperty(-50)}) == output);

    // Nothing of a call's globals reaches the next call, even when it failed.
    EXPECT_EQ(-50, Call(24, nullptr, &output));
    EXPECT_NE(std::wstring::npos, Trail().find(L"failed after setting a global"));
    ASSERT_EQ(0, Call(25, nullptr, &output));
    EXPECT_TRUE(typeProperty(1) == output);
  });
}

TEST(ScriptHost, ScriptErrors) {
  RunWithScripts([] {
    typeProperty output;
    // A syntax error on line 3: the script's name in place of "buffer".
    EXPECT_EQ(-50, Call(17, nullptr, &output));
    const std::wstring trail = Trail();
    EXPECT_NE(std::wstring::npos, trail.find(L"[string \"Broken\"]:3:")) << trail.size();
    EXPECT_EQ(std::wstring::npos, trail.find(L"buffer"));

    // A message without a position stays as it is.
    EXPECT_EQ(-50, Call(20, nullptr, &output));
    EXPECT_NE(std::wstring::npos, Trail().find(L"kept as it is : 0"));

    // An error raised by the function.
    EXPECT_EQ(-50, Call(14, nullptr, &output));
    EXPECT_NE(std::wstring::npos, Trail().find(L"no position here"));

    // The implementation is not defined by the script; the script is not in the archive.
    EXPECT_EQ(-50, Call(18, nullptr, &output));
    EXPECT_EQ(-1, Call(19, nullptr, &output));

    // A required script that does not compile: its code reaches the requiring script.
    EXPECT_EQ(-50, Call(26, nullptr, &output));

    // A script whose text is not UTF-8 is not run as a guessed or an empty text: the call fails
    // and the trail names the entry and the byte.
    EXPECT_EQ(-40, Call(31, nullptr, &output));
    const std::wstring latin1 = Trail();
    EXPECT_NE(std::wstring::npos,
              latin1.find(L"/scpt.dat: entry Latin1: byte 37 (line 1) is not UTF-8 : 0"))
        << CStringUtils::WStringToString(latin1);
  });
}

TEST(ScriptHost, RequiredScriptsLoadOncePerCallAndAreReadOncePerProcess) {
  RunWithScripts([] {
    const typeProperty expected = List({typeProperty(1), typeProperty(0), typeProperty(0),
                                        W(L"helped")});
    typeProperty output;
    ASSERT_EQ(0, Call(16, nullptr, &output));
    EXPECT_TRUE(expected == output);

    std::wstring version;
    EXPECT_EQ(0, Pelux::CLuaInterface::GetInstance()->getLuaScriptVersion(version));
    EXPECT_EQ(L"scripts-7.1", version);

    // Without the archive, scripts read before still run, each call in a fresh state; a
    // script never read is missing.
    ASSERT_EQ(0, unlink((std::string(kDataFolder) + "/scpt.dat").c_str()));
    output.clear();
    ASSERT_EQ(0, Call(16, nullptr, &output));
    EXPECT_TRUE(expected == output);
    EXPECT_EQ(-1, Call(20, nullptr, &output));
  });
}

TEST(ScriptHost, WithoutAnArchiveEveryScriptCallFails) {
  RunWithScripts(
      [] {
        typeProperty output;
        EXPECT_EQ(-1, Call(1, nullptr, &output));
        std::wstring version;
        EXPECT_EQ(-1, Pelux::CLuaInterface::GetInstance()->getLuaScriptVersion(version));
      },
      false);
}

TEST(ScriptHost, NoFolderMeansNoArchiveEvenInTheCurrentDirectory) {
  testsupport::RunInSandbox([] {
    CopyFixture("scpt.dat");
    ASSERT_EQ(0, chdir(kDataFolder));
    typeProperty input;
    typeProperty output;
    Pelux::CLuaInterface* host = Pelux::CLuaInterface::GetInstance();
    EXPECT_EQ(-1, host->Invoke(L"$HostTests", L"Echo", 1, 1, 1, nullptr, &input, &output));
    std::wstring version;
    EXPECT_EQ(-1, host->getLuaScriptVersion(version));
    // Outside a script call nothing can be loaded.
    EXPECT_GT(0, Pelux::CLuaBridge::loadRequiredScript(L"HostTests"));
  });
}

// The script archive is found in any case of its name, as the Mac's volumes find it; two files
// whose names differ in case only are both named and neither is read, whatever the listing's
// order.
TEST(ScriptHost, FindsTheArchiveInAnyCaseOfItsName) {
  const std::string folder = kDataFolder;
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::wstring ambiguous;  // a line of the failed call's trail; empty: the scripts run
  } cases[] = {
      {"SCPT.DAT alone", {"SCPT.DAT"}, L""},
      {"two other cases of it", {"Scpt.dat", "SCPT.DAT"},
       L"scpt.dat is ambiguous: \"" + std::wstring(folder.begin(), folder.end()) +
           L"/SCPT.DAT\" and \"" + std::wstring(folder.begin(), folder.end()) +
           L"/Scpt.dat\" each name it; keep one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWithScripts(
        [&] {
          for (const std::string& file : c.files)
            testsupport::WriteFile(folder + "/" + file,
                                   testsupport::ReadFile(std::string(SCRIPTHOST_DATA_DIR) + "/scpt.dat"));
          std::wstring version;
          typeProperty output;
          if (c.ambiguous.empty()) {
            EXPECT_EQ(0, Pelux::CLuaInterface::GetInstance()->getLuaScriptVersion(version));
            EXPECT_EQ(L"scripts-7.1", version);
            return;
          }
          EXPECT_EQ(-1, Call(1, nullptr, &output));
          EXPECT_NE(std::wstring::npos, Trail().find(c.ambiguous)) << Trail();
        },
        false);
  }
}

// As root, scripts are read only from an archive root alone can change: the file and every
// folder above it root's and writable by no one else, no link, no pipe. A refused archive fails
// the script call, the refusal heading its error trail.
TEST(ScriptHost, AsRootOnlyAnArchiveRootAloneCanChange) {
  const std::string archive = std::string(kDataFolder) + "/scpt.dat";
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::string refusal;  // empty: the script runs
  } cases[] = {
      {"root's archive", [] {}, ""},
      {"archive of another user",
       [&] { ASSERT_EQ(0, chown(archive.c_str(), 1000, 1000)); },
       archive + " belongs to uid 1000"},
      {"data folder others may write",
       [] { ASSERT_EQ(0, chmod(kDataFolder, 0777)); },
       std::string(kDataFolder) + " is writable by others"},
      {"link at the name to root's archive",
       [&] {
         ASSERT_EQ(0, rename(archive.c_str(), "/Library/scpt.dat"));
         ASSERT_EQ(0, symlink("/Library/scpt.dat", archive.c_str()));
       },
       archive + " is a link"},
      {"pipe at the name",
       [&] {
         ASSERT_EQ(0, unlink(archive.c_str()));
         ASSERT_EQ(0, mkfifo(archive.c_str(), 0644));
       },
       archive + " is not a regular file or folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWithScripts([&] {
      // A call stuck on the pipe ends the sandbox, reported as a signal.
      alarm(testsupport::kHangAlarmSeconds);
      c.spoil();
      typeProperty output;
      if (c.refusal.empty()) {
        EXPECT_EQ(0, Call(3, nullptr, &output));
        EXPECT_TRUE(W(L"x") == output);
      } else {
        EXPECT_EQ(-1, Call(3, nullptr, &output));
        const std::wstring trail = Trail();
        EXPECT_NE(std::wstring::npos,
                  trail.find(CStringUtils::StringToWString("archive refused as root: " +
                                                           c.refusal)))
            << CStringUtils::WStringToString(trail);
      }
    });
  }
}

// An input whose reading fails with an exception that is not a script error.
class ThrowingInput : public typeProperty {
 public:
  int getType() const override { return 5; }
  int getVecSize(int&) const override { throw std::runtime_error("unreadable input"); }
};

TEST(ScriptHost, AnExceptionLeavesNothingOfTheCallBehind) {
  RunWithScripts([] {
    Pelux::CLuaInterface* host = Pelux::CLuaInterface::GetInstance();
    ThrowingInput input;
    typeProperty output;
    EXPECT_EQ(-6, host->Invoke(L"$Loader", L"UsesHelper", 1, 1, 1, nullptr, &input, &output));
    EXPECT_TRUE(host->GetGlobals().empty());

    // The lock is free (another thread gets it) and the helper is loaded afresh.
    int result = 1;
    std::thread other([&] {
      typeProperty empty;
      result = host->Invoke(L"$Loader", L"UsesHelper", 1, 1, 1, nullptr, &empty, &output);
    });
    other.join();
    EXPECT_EQ(0, result);
    EXPECT_TRUE(List({typeProperty(1), typeProperty(0), typeProperty(0), W(L"helped")}) ==
                output);
  });
}

TEST(ScriptHost, CallsAtOnceAreSerialised) {
  RunWithScripts([] {
    testsupport::MakeDirs("/Library/Logs");
    int results[2] = {1, 1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&results, i] {
        typeProperty output;
        results[i] = Call(23, nullptr, &output);
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, results[0]);
    EXPECT_EQ(0, results[1]);
    EXPECT_EQ("begin\nend\nbegin\nend\n",
              testsupport::ReadFile("/Library/Logs/ScriptHostSerial.log"));
  });
}

}  // namespace
