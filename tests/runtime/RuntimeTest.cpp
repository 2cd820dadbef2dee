// Runtime layer: path splitting and joining, data-file folder, static function registry,
// unsupported module loading; and the operating-system version.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "Runtime.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "WhiteBoard.h"

using namespace Pelux;

using testsupport::TrailCode;

namespace {

struct SplitCase {
  const wchar_t* path;
  const wchar_t* folder;
  const wchar_t* name;
  const wchar_t* extension;
};

}  // namespace

TEST(RuntimePaths, SplitPathTakesLastSlashAndLastDotApart) {
  const SplitCase cases[] = {
      {L"/a.b/c", L"/a.b", L"c", L".b/c"},  // the dot is not compared with the slash
      {L"/Library/Data/", L"/Library/Data", L"", L""},
      {L"/x/tables.dat", L"/x", L"tables", L".dat"},
      {L"tables.dat", L"", L"", L".dat"},
      {L"/x/archive.tar.gz", L"/x", L"archive.tar", L".gz"},
      {L"", L"", L"", L""},
  };
  for (const SplitCase& c : cases) {
    std::wstring drive = L"old", folder = L"old", name = L"old", extension = L"old";
    EXPECT_EQ(0, rtSplitPath(c.path, drive, folder, name, extension));
    EXPECT_EQ(L"", drive) << c.path;
    EXPECT_EQ(c.folder, folder) << c.path;
    EXPECT_EQ(c.name, name) << c.path;
    EXPECT_EQ(c.extension, extension) << c.path;
  }
}

TEST(RuntimePaths, SplitPathIntoItsOwnInput) {
  std::wstring path = L"/x/tables.dat", drive, name, extension;
  EXPECT_EQ(0, rtSplitPath(path, drive, path, name, extension));
  EXPECT_EQ(L"/x", path);
  EXPECT_EQ(L"tables", name);
  EXPECT_EQ(L".dat", extension);
}

TEST(RuntimePaths, CombinePathAddsSlashOnlyWhereMissing) {
  const struct {
    const wchar_t* folder;
    const wchar_t* expected;
  } cases[] = {
      {L"", L"tables.dat"},
      {L"/data", L"/data/tables.dat"},
      {L"/data/", L"/data/tables.dat"},
      {L"C:\\data\\", L"C:\\data\\tables.dat"},
  };
  for (const auto& c : cases) {
    std::wstring path = L"old";
    EXPECT_EQ(0, rtCombinePath(L"ignored-drive", c.folder, L"tables", L"dat", path));
    EXPECT_EQ(c.expected, path) << c.folder;
  }
}

TEST(RuntimePaths, DataFileFolderLocatesTheTables) {
  CErrorInfo::clear();
  std::wstring dir = L"untouched";
  EXPECT_EQ(-1, rtGetDataFileDir(dir));
  EXPECT_EQ(L"untouched", dir);
  EXPECT_EQ(-1, TrailCode());
  CErrorInfo::clear();

  WhiteBoard::getCoreInstance()->setProperty(0, L"0", L"Impl Base Folder", L"/Library/Data/");
  EXPECT_EQ(0, rtGetDataFileDir(dir));
  EXPECT_EQ(L"/Library/Data/", dir);

  // The folder's trailing "/" makes the whole folder the folder part.
  std::wstring drive, folder, name, extension, tables, scripts;
  rtSplitPath(dir, drive, folder, name, extension);
  rtCombinePath(drive, folder, L"tables", L"dat", tables);
  rtCombinePath(drive, folder, L"scpt", L"dat", scripts);
  EXPECT_EQ(L"/Library/Data/tables.dat", tables);
  EXPECT_EQ(L"/Library/Data/scpt.dat", scripts);

  // Only the core instance holds the setting.
  EXPECT_EQ(L"", WhiteBoard::getInstance()->getProperty(0, L"0", L"Impl Base Folder"));
  WhiteBoard::DeleteInstances();
}

namespace {
int FirstFunction() { return 1; }
int SecondFunction() { return 2; }
void* Addr(int (*f)()) { return reinterpret_cast<void*>(f); }
}  // namespace

TEST(RuntimeRegistry, RegisterLookUpAndReplace) {
  EXPECT_EQ(0, rtInitRuntime());
  EXPECT_EQ(0, rtLdrItemAddressStaticAdd(L"ImplTest", L"Impl_A", Addr(FirstFunction)));
  EXPECT_EQ(0, rtLdrItemAddressStaticAdd(L"ImplTest", L"Impl_B", Addr(FirstFunction)));
  EXPECT_EQ(0, rtLdrItemAddressStaticAdd(L"ImplTest", L"Impl_A", Addr(SecondFunction)));
  EXPECT_EQ(0, rtLdrItemAddressStaticAdd(L"ImplOther", L"Impl_A", Addr(FirstFunction)));

  void* address = nullptr;
  ASSERT_EQ(0, rtLdrItemAddressStatic(L"ImplTest", L"Impl_A", address));
  EXPECT_EQ(Addr(SecondFunction), address);  // the second registration wins
  EXPECT_EQ(2, reinterpret_cast<int (*)()>(address)());
  ASSERT_EQ(0, rtLdrItemAddressStatic(L"ImplTest", L"Impl_B", address));
  EXPECT_EQ(Addr(FirstFunction), address);  // the other entry of the module stays
  ASSERT_EQ(0, rtLdrItemAddressStatic(L"ImplOther", L"Impl_A", address));
  EXPECT_EQ(Addr(FirstFunction), address);

  // A shut-down and a new start-up leave the registry as it was.
  EXPECT_EQ(0, rtDeInitRuntime());
  EXPECT_EQ(0, rtInitRuntime());
  ASSERT_EQ(0, rtLdrItemAddressStatic(L"ImplTest", L"Impl_A", address));
  EXPECT_EQ(Addr(SecondFunction), address);
  EXPECT_EQ(0, rtDeInitRuntime());
}

TEST(RuntimeRegistry, MissingEntriesFailAndLeaveTheAddress) {
  rtLdrItemAddressStaticAdd(L"ImplKnown", L"Impl_Known", Addr(FirstFunction));
  const struct {
    const wchar_t* module;
    const wchar_t* function;
  } cases[] = {
      {L"ImplKnown", L"Impl_Missing"},
      {L"ImplKnown", L"impl_known"},  // names are case-sensitive
      {L"ImplMissing", L"Impl_Known"},
      {L"implknown", L"Impl_Known"},
  };
  for (const auto& c : cases) {
    CErrorInfo::clear();
    void* address = Addr(SecondFunction);
    EXPECT_EQ(-1, rtLdrItemAddressStatic(c.module, c.function, address))
        << c.module << L" " << c.function;
    EXPECT_EQ(Addr(SecondFunction), address);
    EXPECT_EQ(-1, TrailCode());
  }
  CErrorInfo::clear();
}

// Registrations while other threads look names up: every look-up of a name registered before
// the threads started finds it, and the names registered meanwhile are all there at the end.
TEST(RuntimeRegistry, RegistrationsWhileLookingUp) {
  for (int i = 0; i < 50; ++i)
    rtLdrItemAddressStaticAdd(L"ImplBusy", L"Early_" + std::to_wstring(i), Addr(FirstFunction));
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        rtLdrItemAddressStaticAdd(L"ImplBusy" + std::to_wstring(t), L"Late_" + std::to_wstring(i),
                                  Addr(SecondFunction));
    });
  int misses = 0;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&misses] {
      int own = 0;
      for (int round = 0; round < 100; ++round)
        for (int i = 0; i < 50; ++i) {
          void* address = nullptr;
          if (rtLdrItemAddressStatic(L"ImplBusy", L"Early_" + std::to_wstring(i), address) != 0 ||
              address != Addr(FirstFunction))
            ++own;
        }
      __atomic_add_fetch(&misses, own, __ATOMIC_RELAXED);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, misses);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 200; ++i) {
      void* address = nullptr;
      ASSERT_EQ(0, rtLdrItemAddressStatic(L"ImplBusy" + std::to_wstring(t),
                                          L"Late_" + std::to_wstring(i), address));
      EXPECT_EQ(Addr(SecondFunction), address);
    }
}

TEST(RuntimeRegistry, ModuleLoadingIsNotSupported) {
  void* handle = nullptr;
  void* address = nullptr;
  std::wstring path = L"untouched";
  const int results[] = {rtLdrLoadModule(handle, L"/tmp/module.dylib", 0),
                         rtLdrUnloadModule(handle),
                         rtLdrItemAddress(handle, L"Impl_A", address),
                         rtLdrGetModulePathFromName(L"ImplTest", path)};
  for (int rc : results) EXPECT_EQ(-30, rc);
  EXPECT_EQ(-30, TrailCode());
  EXPECT_EQ(L"untouched", path);
  CErrorInfo::clear();
}

// ---- operating-system version ----

TEST(OSVersion, ReadsTheSystemVersionFile) {
  const struct {
    const char* productVersion;
    const wchar_t* expected;
  } cases[] = {
      {"10.6.8", L"10.6.8"},
      {"10.10.5", L"10.10.5"},  // not zero-padded
      {"11.2", L"11.2.0"},      // a missing third number is 0
  };
  for (const auto& c : cases) {
    testsupport::RunInSandbox([&] {
      testsupport::SetSystemVersion(c.productVersion);
      std::wstring version;
      EXPECT_EQ(0, CAppleUtils::GetOSVersion(version));
      EXPECT_EQ(c.expected, version);
    });
  }
}

TEST(OSVersion, FallsBackToTheKernelRelease) {
  testsupport::RunInSandbox([] {
    ::unlink("/System/Library/CoreServices/SystemVersion.plist");
    struct utsname info;
    ASSERT_EQ(0, uname(&info));
    std::wstring version;
    ASSERT_EQ(0, CAppleUtils::GetOSVersion(version));
    // "6.1.0-18-amd64" answers "6.1.0": the release's leading numbers, 0 for missing ones.
    int numbers[3] = {0, 0, 0};
    ASSERT_GE(std::sscanf(info.release, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]), 1);
    EXPECT_EQ(std::to_wstring(numbers[0]) + L"." + std::to_wstring(numbers[1]) + L"." +
                  std::to_wstring(numbers[2]),
              version)
        << info.release;
  });
}

TEST(OSVersion, UnreadableVersionFails) {
  const char* files[] = {
      "<plist><dict><key>ProductName</key><string>macOS</string></dict></plist>",
      "<plist><dict><key>ProductVersion</key><string>beta</string></dict></plist>",
  };
  for (const char* content : files) {
    testsupport::RunInSandbox([&] {
      testsupport::WriteFile("/System/Library/CoreServices/SystemVersion.plist", content);
      CErrorInfo::clear();
      std::wstring version = L"untouched";
      EXPECT_EQ(-1, CAppleUtils::GetOSVersion(version));
      EXPECT_EQ(L"untouched", version);
      EXPECT_EQ(-1, TrailCode());
    });
  }
}
