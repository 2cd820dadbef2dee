// Product versions and values from the Info.plist of application bundles and preference panes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppleUtils.h"
#include "Property.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using testsupport::List;
using testsupport::MakeAppBundle;
using testsupport::RunInSandbox;

namespace {

// One table row: key/value pairs, all wide strings.
typeProperty Row(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
  typeProperty row;
  row.changeTypeToMap();
  for (const auto& e : entries) row.addMapVal(e.first, typeProperty(std::wstring(e.second)));
  return row;
}

const wchar_t kVersionKeys[] = L"CFBundleShortVersionString.CFBundleVersion";

// Scanner 5.2 build 1234 in /Applications, Reader 6.0 build 1 in a subfolder.
void InstallProducts() {
  MakeAppBundle("/Applications/Scanner.app", "com.example.scanner", "5.2",
                "\t<key>CFBundleVersion</key>\n\t<string>1234</string>\n");
  MakeAppBundle("/Applications/Tools/Reader.app", "com.example.reader", "6.0",
                "\t<key>CFBundleVersion</key>\n\t<string>1</string>\n");
  MakeAppBundle("/Applications/Old.app", "com.example.old", "1.10");
}

// The one version a successful call added.
std::wstring Version(const typeProperty& out) {
  int size = 0;
  std::wstring v;
  if (out.getVecSize(size) != 0 || size == 0 || out.getVecVal(size - 1, v) != 0) return L"<none>";
  return v;
}

}  // namespace

TEST(ProductVersion, JoinsKeysAndChecksTargets) {
  RunInSandbox([] {
    InstallProducts();
    struct Case {
      typeProperty in;
      int rc;
      const wchar_t* version;
      const char* what;
    } cases[] = {
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}})}),
         0, L"5.2.1234", "two keys joined by a dot"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.none|com.example.scanner"},
                    {L"PRODUCT_BUNDLE_VERSION_KEY", L"CFBundleShortVersionString"}})}),
         0, L"5.2", "the second identifier is installed"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.none"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}}),
               Row({{L"PRODUCT_BUNDLE_ID", L"com.example.reader"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}})}),
         0, L"6.0.1", "the second row is installed"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys},
                    {L"PRODUCT_TARGET_VERSIONS", L"4.0|5."}})}),
         0, L"5.2.1234", "a target prefix matches"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.reader"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys},
                    {L"PRODUCT_TARGET_VERSIONS", L"4.0|5."}})}),
         -1, nullptr, "no target prefix matches 6.0.1"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.old"},
                    {L"PRODUCT_BUNDLE_VERSION_KEY", L"CFBundleShortVersionString"},
                    {L"PRODUCT_TARGET_VERSIONS", L"1.1"}})}),
         0, L"1.10", "prefixes compare as text"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys},
                    {L"PRODUCT_TARGET_VERSIONS", L""}})}),
         0, L"5.2.1234", "an empty target list accepts"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"}, {L"PRODUCT_BUNDLE_VERSION_KEY", L".."}})}), 0,
         L"", "no version key gives the empty version"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.old"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}}),
               Row({{L"PRODUCT_BUNDLE_ID", L"com.example.reader"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}})}),
         0, L"6.0.1", "a key the first bundle lacks moves to the next row"},
        {List({Row({{L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}}),
               Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}})}),
         -1, nullptr, "a row without identifiers ends the call"},
        {List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"}})}), -1, nullptr, "no version keys"},
        {Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"}, {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}}), -1,
         nullptr, "an input that is not a vector"},
    };
    for (Case& c : cases) {
      typeProperty out;
      EXPECT_EQ(c.rc, CAppleUtils::GetProductVersion(c.in, out)) << c.what;
      if (c.version != nullptr) EXPECT_EQ(c.version, Version(out)) << c.what;
      else EXPECT_EQ(0, out.getType()) << c.what;
    }

    // An install path that is not text fails the call; the output keeps the versions it held.
    typeProperty badPaths = List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"},
                                       {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}})});
    typeProperty row;
    badPaths.getVecVal(0, row);
    row.addMapVal(L"PRODUCT_INSTALL_PATHS", typeProperty(3));
    typeProperty withBadPaths = List({row});
    typeProperty out;
    out.addVecVal(std::wstring(L"1.0"));
    EXPECT_EQ(-1, CAppleUtils::GetProductVersion(withBadPaths, out));
    EXPECT_EQ(0, CAppleUtils::GetProductVersion(badPaths, out));
    int size = 0;
    out.getVecSize(size);
    EXPECT_EQ(2, size);
    EXPECT_EQ(L"5.2.1234", Version(out));
  });
}

TEST(ProductVersion, AppendSymbolFormatsTheBuild) {
  RunInSandbox([] {
    InstallProducts();
    struct Case {
      const wchar_t* keys;
      const wchar_t* version;
    } cases[] = {
        {kVersionKeys, L"5.2 (1234)"},
        {L"CFBundleVersion.CFBundleShortVersionString", L"1234.5.2"},  // a first value stays plain
    };
    for (const Case& c : cases) {
      typeProperty in = List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.scanner"},
                                   {L"PRODUCT_BUNDLE_VERSION_KEY", c.keys},
                                   {L"BUILD_APPEND_FORMAT", L"(%s)"}})});
      typeProperty out;
      EXPECT_EQ(0, CAppleUtils::GetProductVersionAppendSymbol(in, out));
      EXPECT_EQ(c.version, Version(out));
    }
    // The format is required even before any application is looked for.
    typeProperty noFormat = List({Row({{L"PRODUCT_BUNDLE_ID", L"com.example.none"},
                                       {L"PRODUCT_BUNDLE_VERSION_KEY", kVersionKeys}})});
    typeProperty out;
    EXPECT_EQ(-1, CAppleUtils::GetProductVersionAppendSymbol(noFormat, out));
  });
}

TEST(ProductVersion, PreferencePanes) {
  RunInSandbox([] {
    MakeAppBundle("/Library/PreferencePanes/Shield.prefPane", "com.example.pane", "3.1",
                  "\t<key>CFBundleVersion</key>\n\t<string>77</string>\n");
    MakeAppBundle("/Library/PreferencePanes/Other.prefPane", "com.example.other", "9.9");
    auto in = [](const wchar_t* keys, const wchar_t* targets) {
      typeProperty row = Row({{L"PRODUCT_BUNDLE_ID", L"com.example.pane"}, {L"PRODUCT_BUNDLE_VERSION_KEY", keys}});
      if (targets != nullptr) row.addMapVal(L"PRODUCT_TARGET_VERSIONS", typeProperty(std::wstring(targets)));
      return List({row});
    };
    typeProperty out;
    EXPECT_EQ(0, CAppleUtils::GetProductVersionForPrefPane(in(kVersionKeys, nullptr), out));
    EXPECT_EQ(L"3.1.77", Version(out));
    EXPECT_EQ(0, CAppleUtils::GetProductVersionForPrefPane(in(kVersionKeys, L"2.|3."), out));
    EXPECT_EQ(-1, CAppleUtils::GetProductVersionForPrefPane(in(kVersionKeys, L""), out));  // accepts nothing
    EXPECT_EQ(-1, CAppleUtils::GetProductVersionForPrefPane(in(L"Missing", nullptr), out));

    // A second pane with the same identifier: only the first by name is used (Shield before
    // Twin), however the folder lists them.
    MakeAppBundle("/Library/PreferencePanes/Twin.prefPane", "com.example.pane", "4.0",
                  "\t<key>Extra</key>\n\t<string>x</string>\n");
    ASSERT_TRUE(testsupport::ListBefore("/Library/PreferencePanes", "Twin.prefPane", "Shield.prefPane"));
    typeProperty twin;
    EXPECT_EQ(0, CAppleUtils::GetProductVersionForPrefPane(in(L"CFBundleShortVersionString", nullptr), twin));
    EXPECT_EQ(L"3.1", Version(twin));
    // Keys only the first pane lacks fail the row.
    EXPECT_EQ(-1, CAppleUtils::GetProductVersionForPrefPane(in(L"Extra", nullptr), twin));
  });
}

TEST(PlistCondition, ChoosesTheCandidate) {
  RunInSandbox([] {
    MakeAppBundle("/Applications/Free.app", "com.example.free", "1.0",
                  "\t<key>Edition</key>\n\t<string>free</string>\n\t<key>Engine</key>\n\t<string>E1</string>\n");
    MakeAppBundle("/Applications/Pro.app", "com.example.pro", "2.0",
                  "\t<key>Edition</key>\n\t<string>pro</string>\n\t<key>Engine</key>\n\t<string>E2</string>\n");
    MakeAppBundle("/Applications/Lite.app", "com.example.lite", "3.0",
                  "\t<key>Edition</key>\n\t<string>free</string>\n");
    auto query = [](const wchar_t* mode, const wchar_t* primaries, const wchar_t* secondaries) {
      return Row({{L"TPLIST_KEY", L"Engine"},
                  {L"TPLIST_KEY_PRIMARY", L"CFBundleIdentifier"},
                  {L"TPLIST_KEY_SECONDARY", L"Edition"},
                  {L"TPLIST_PATTERN(S)_PRIMARY", primaries},
                  {L"TPLIST_PATTERN(S)_SECONDARY", secondaries},
                  {L"MODE", mode}});
    };
    struct Case {
      typeProperty in;
      int rc;
      const wchar_t* value;
      const char* what;
    } cases[] = {
        {query(L"0", L"com.example.free|com.example.pro", L"pro"), 0, L"E2", "mode 0: the listed edition"},
        {query(L"1", L"com.example.free|com.example.pro", L"free|trial"), 0, L"E2", "mode 1: an unlisted edition"},
        {query(L"0", L"com.example.lite|com.example.free", L"free"), 0, L"E1", "mode 0: unreadable value, next"},
        {query(L"0", L"com.example.none|com.example.pro", L"pro"), 0, L"E2", "an unknown candidate is skipped"},
        {query(L"2", L"com.example.free|com.example.pro", L"pro"), -1, nullptr, "an unknown mode"},
        {query(L"0", L"com.example.free", L"pro"), -1, nullptr, "no candidate qualifies"},
    };
    for (Case& c : cases) {
      typeProperty out(5);
      EXPECT_EQ(c.rc, CAppleUtils::GetValueFromPListByCondition(&c.in, &out)) << c.what;
      EXPECT_EQ(c.value != nullptr ? typeProperty(std::wstring(c.value)) : typeProperty(5), out) << c.what;
    }

    // Input reads: a missing key gives -1, a value of another kind -4.
    typeProperty missing = query(L"0", L"com.example.pro", L"pro");
    missing.delMapVal(std::wstring(L"MODE"));
    typeProperty wrongKind = query(L"0", L"com.example.pro", L"pro");
    wrongKind.addMapVal(L"MODE", typeProperty(0));
    typeProperty out;
    EXPECT_EQ(-1, CAppleUtils::GetValueFromPListByCondition(&missing, &out));
    EXPECT_EQ(-4, CAppleUtils::GetValueFromPListByCondition(&wrongKind, &out));
  });
}
