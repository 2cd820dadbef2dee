// The framework adapter over the test tables of tables/: a test module answers every question
// the adapter asks with the values each test sets, and records what was asked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AvProduct.h"
#include "PXController.h"
#include "Pelux.h"
#include "Pelux_Local_Q6.h"
#include "PurgonaRecords.h"
#include "PurgonaUtils.h"
#include "Runtime.h"
#include "Sandbox.h"
#include "SoftwareVersion.h"

namespace {

using testsupport::MakeAppBundle;
using testsupport::MakeDirs;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

// ---- the test module ----

struct Answer {
  std::vector<std::wstring> vendors{L"Vendor"};
  std::vector<std::wstring> names{L"Product"};
  int expiredRc = 0, expired = 0;
  int dateRc = 0;
  typeTime date{0, 0, 0, 12, 4, 7, 2013};
  int protectionRc = 0, protection = 1;
  int dataFilesRc = 0;
  typeTime dataFiles{0, 0, 0, 12, 1, 1, 2100};
  int folderRc = 0;
  std::vector<std::wstring> folders{L"/Library/Product/", L"/Library/Second/"};
};

std::map<int, std::vector<std::pair<int, std::wstring>>> g_installed;  // interface -> (id, version)
std::set<int> g_failingInterfaces;
std::map<int, Answer> g_answers;
std::vector<std::string> g_calls;  // "product/interface/method"; the catalog questions name the product asked about
int g_hardwareRc = 0;

void Record(int productId, int interfaceId, int methodId) {
  g_calls.push_back(std::to_string(productId) + "/" + std::to_string(interfaceId) + "/" + std::to_string(methodId));
}

bool Called(const std::string& call) {
  for (const std::string& c : g_calls)
    if (c == call) return true;
  return false;
}

int InputInt(typeProperty* input, const wchar_t* key) {
  int value = -1;
  if (input != nullptr) input->getMapVal(std::wstring(key), value);
  return value;
}

using Version = Pelux::CSoftwareVersion;

int PurgonaTest_Installed(int, int, int methodId, const Version*, typeProperty* input, typeProperty* output) {
  const int interfaceId = InputInt(input, L"Security Interface ID");
  Record(0, interfaceId, methodId);
  if (g_failingInterfaces.count(interfaceId)) return -6;
  output->changeTypeToVec();
  for (const auto& product : g_installed[interfaceId]) {
    typeProperty element;
    element.addMapVal(std::wstring(L"Product ID"), product.first);
    element.addMapVal(std::wstring(L"Product version"), product.second);
    output->addVecVal(element);
  }
  return 0;
}

int Texts(int methodId, typeProperty* input, typeProperty* output, std::vector<std::wstring> Answer::*field) {
  const int productId = InputInt(input, L"Product ID");
  Record(productId, -1, methodId);
  output->changeTypeToVec();
  for (const std::wstring& text : g_answers[productId].*field) output->addVecVal(text);
  return 0;
}

int PurgonaTest_VendorNames(int, int, int methodId, const Version*, typeProperty* input, typeProperty* output) {
  return Texts(methodId, input, output, &Answer::vendors);
}

int PurgonaTest_ProductNames(int, int, int methodId, const Version*, typeProperty* input, typeProperty* output) {
  return Texts(methodId, input, output, &Answer::names);
}

// One detail question: the answer's field `value` with the result `rc`.
template <typename T, T Answer::*value, int Answer::*rc>
int PurgonaTest_Detail(int productId, int interfaceId, int methodId, const Version*, typeProperty*,
                       typeProperty* output) {
  Record(productId, interfaceId, methodId);
  const Answer& a = g_answers[productId];
  output->setVal(a.*value);
  return a.*rc;
}

int PurgonaTest_InstallDir(int productId, int interfaceId, int methodId, const Version*, typeProperty*,
                           typeProperty* output) {
  Record(productId, interfaceId, methodId);
  const Answer& a = g_answers[productId];
  output->changeTypeToVec();
  for (const std::wstring& folder : a.folders) output->addVecVal(folder);
  return a.folderRc;
}

int PurgonaTest_Uninstall(int productId, int interfaceId, int methodId, const Version*, typeProperty*,
                          typeProperty*) {
  Record(productId, interfaceId, methodId);
  return -7;
}

int PurgonaTest_HardwareId(int productId, int interfaceId, int methodId, const Version*, typeProperty*,
                           typeProperty* output) {
  Record(productId, interfaceId, methodId);
  output->addMapVal(std::wstring(L"Hardware ID"), std::wstring(L"ABCDEF"));
  return g_hardwareRc;
}

const std::pair<const wchar_t*, ImplementationFunction> kModule[] = {
    {L"PurgonaTest_Installed", PurgonaTest_Installed},
    {L"PurgonaTest_VendorNames", PurgonaTest_VendorNames},
    {L"PurgonaTest_ProductNames", PurgonaTest_ProductNames},
    {L"PurgonaTest_Expired", PurgonaTest_Detail<int, &Answer::expired, &Answer::expiredRc>},
    {L"PurgonaTest_ExpirationDate", PurgonaTest_Detail<typeTime, &Answer::date, &Answer::dateRc>},
    {L"PurgonaTest_Protection", PurgonaTest_Detail<int, &Answer::protection, &Answer::protectionRc>},
    {L"PurgonaTest_DataFileTime", PurgonaTest_Detail<typeTime, &Answer::dataFiles, &Answer::dataFilesRc>},
    {L"PurgonaTest_InstallDir", PurgonaTest_InstallDir},
    {L"PurgonaTest_Uninstall", PurgonaTest_Uninstall},
    {L"PurgonaTest_HardwareId", PurgonaTest_HardwareId},
};

void Configure(const std::string& tablesFolder) {
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), CGeneralUtils::c2w(tablesFolder.c_str()));
  ASSERT_EQ(0, Pelux_Config(&settings));
}

// Inside the sandbox: the framework started by the adapter on the test tables, then `body`.
void WithAdapter(const std::function<void(CPelux_Local_Q6&)>& body) {
  RunInSandbox([&] {
    MakeDirs("/Applications");
    Configure(UNINSTALLER_TABLES_DIR);
    for (const auto& f : kModule)
      Pelux::rtLdrItemAddressStaticAdd(L"PurgonaTest", f.first, reinterpret_cast<void*>(f.second));
    PXController::getInstance()->init();
    CPelux_Local_Q6 adapter;
    testing::internal::CaptureStdout();
    const bool started = adapter.InitPelux();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Initializing library...\n");
    ASSERT_TRUE(started);
    body(adapter);
    EXPECT_TRUE(adapter.TermPelux());
  });
}

// Detection of one type, its printed output swallowed.
bool Detect(CPelux_Local_Q6& adapter, std::vector<CAvProduct>& products, int type,
            ExclusionListState* state = nullptr) {
  testing::internal::CaptureStdout();
  const bool result = adapter.GetInstalledProducts(products, type, state);
  testing::internal::GetCapturedStdout();
  return result;
}

std::vector<int> AskedInterfaces() {
  std::vector<int> asked;
  for (const std::string& call : g_calls)
    if (call.rfind("0/", 0) == 0 && call.size() > 4 && call.compare(call.size() - 4, 4, "/115") == 0)
      asked.push_back(std::stoi(call.substr(2)));
  return asked;
}

// ---- tests ----

TEST(Adapter, StartFailsWithoutTables) {
  RunInSandbox([] {
    Configure("/nonexistent/");
    CPelux_Local_Q6 adapter;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(adapter.InitPelux());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Initializing library...\nPelux_Init() failed!\n");
  });
}

TEST(Adapter, StartRegistersEveryModule) {
  WithAdapter([](CPelux_Local_Q6&) {
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"ImplP2p", L"ImplP2p_Common_GetIsRunning"},
        {L"ImplAntivirus", L"AntivirusImpl_Avast_GetDataFileTime"},
        {L"ImplFirewall", L"FirewallImpl_Apple_BuiltinFirewall_GetProductVersion"},
        {L"ImplAntiphishing", L"AntiphishingImpl_Common_GetInstalledApplications"},
        {L"ImplSoftwareProduct", L"ImplSoftwareProduct_GoogleChrome_CloseApplication"},
        {L"ImplSystemManagement", L"ImplSystemManagement_Common_GetHardwareIdentity"},
    };
    for (const auto& row : rows) {
      void* address = nullptr;
      EXPECT_EQ(Pelux::rtLdrItemAddressStatic(row.first, row.second, address), 0) << CGeneralUtils::w2c(row.second);
      EXPECT_NE(address, nullptr);
    }
  });
}

TEST(Adapter, InterfacesAskedByProductType) {
  WithAdapter([](CPelux_Local_Q6& adapter) {
    const struct {
      int type;
      std::vector<int> asked;
    } cases[] = {{0, {7, 1, 9, 10, 11, 14}}, {1, {1, 9, 10, 11, 14}}, {2, {7}}, {3, {}}, {-1, {}}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.type);
      g_calls.clear();
      std::vector<CAvProduct> products(1);  // replaced
      EXPECT_TRUE(Detect(adapter, products, c.type));
      EXPECT_TRUE(products.empty());
      EXPECT_EQ(AskedInterfaces(), c.asked);
    }
  });
}

TEST(Adapter, StatusTextsByInterfaceAndAnswer) {
  struct Case {
    const char* what;
    int interfaceId;
    std::function<void(Answer&)> set;
    const wchar_t *expired, *date, *protectionOff, *dataFileAge, *folder;
  };
  const Case cases[] = {
      {"antivirus, every answer", 9, [](Answer&) {}, L"0", L"7/4/2013", L"0", L"-2", L"/Library/Product/"},
      {"antivirus, unsupported questions", 9,
       [](Answer& a) { a.expiredRc = a.dateRc = a.protectionRc = a.dataFilesRc = a.folderRc = -30; }, L"0", L"-1",
       L"-1", L"-1", L""},
      {"antispyware, failing questions", 10,
       [](Answer& a) {
         a.expiredRc = a.dateRc = a.protectionRc = a.dataFilesRc = a.folderRc = -6;
       },
       L"-1", L"-1", L"-1", L"-2", L""},
      {"antispyware, expired and protection off", 10,
       [](Answer& a) {
         a.expired = 4;
         a.protection = 0;
         a.folders.clear();
       },
       L"1", L"7/4/2013", L"1", L"-2", L""},
      {"firewall", 11, [](Answer& a) { a.protection = 0; }, L"0", L"7/4/2013", L"1", L"", L"/Library/Product/"},
      {"antiphishing", 1, [](Answer&) {}, L"0", L"7/4/2013", L"", L"", L"/Library/Product/"},
      {"peer-to-peer", 7, [](Answer&) {}, L"0", L"7/4/2013", L"", L"", L"/Library/Product/"},
      {"software suite", 14, [](Answer&) {}, L"0", L"7/4/2013", L"", L"", L"/Library/Product/"},
  };
  WithAdapter([&](CPelux_Local_Q6& adapter) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      g_installed.clear();
      g_installed[c.interfaceId] = {{1, L"5.0"}};
      g_answers.clear();
      c.set(g_answers[1]);
      g_calls.clear();
      std::vector<CAvProduct> products;
      EXPECT_TRUE(Detect(adapter, products, 0));
      ASSERT_EQ(products.size(), 1u);
      const CAvProduct& p = products[0];
      EXPECT_EQ(p.m_productId, 1);
      EXPECT_EQ(p.m_securityInterfaceId, c.interfaceId);
      EXPECT_EQ(p.m_version, L"5.0");
      EXPECT_EQ(p.m_isExpired, c.expired);
      EXPECT_EQ(p.m_expirationDate, c.date);
      EXPECT_EQ(p.m_isRTPDisabled, c.protectionOff);
      EXPECT_EQ(p.m_daysSinceLastUpdate, c.dataFileAge);
      EXPECT_EQ(p.m_installDir, c.folder);
      EXPECT_FALSE(p.m_isUninstallSupported);
      // The firewall's protection state is its method 1; the scanners' is method 5.
      EXPECT_EQ(Called("1/11/1"), c.interfaceId == 11);
      EXPECT_FALSE(Called("1/11/5") || Called("1/11/3"));
    }
    // Data files from the past: their age in seconds (plus one).
    g_installed.clear();
    g_installed[9] = {{1, L"5.0"}};
    g_answers.clear();
    g_answers[1].dataFiles = typeTime(0, 0, 0, 12, 1, 1, 2000);
    std::vector<CAvProduct> products;
    EXPECT_TRUE(Detect(adapter, products, 1));
    ASSERT_EQ(products.size(), 1u);
    const std::string age = CGeneralUtils::w2c(products[0].m_daysSinceLastUpdate.c_str());
    EXPECT_TRUE(!age.empty() && CGeneralUtils::IsNumber(age) && CGeneralUtils::a2i(age.c_str()) > 0) << age;
  });
}

TEST(Adapter, IncompleteProductsAreDropped) {
  WithAdapter([](CPelux_Local_Q6& adapter) {
    g_installed.clear();
    g_installed[9] = {{8, L""}, {7, L"1.0"}, {6, L"1.0"}, {1, L"2.0"}};
    g_answers.clear();
    g_answers[7].vendors.clear();
    g_answers[6].names.clear();
    g_answers[1].vendors = {L"First", L"Second"};
    g_answers[1].names = {L"One", L"Two"};
    g_calls.clear();
    std::vector<CAvProduct> products;
    EXPECT_TRUE(Detect(adapter, products, 1));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].m_productId, 1);
    EXPECT_EQ(products[0].m_vendorNames, (std::vector<std::wstring>{L"First", L"Second"}));
    EXPECT_EQ(products[0].m_productNames, (std::vector<std::wstring>{L"One", L"Two"}));
    // Without a version nothing is asked; without a vendor no detail; without a product name
    // every detail is asked first.
    EXPECT_FALSE(Called("8/-1/110"));
    EXPECT_TRUE(Called("7/-1/110"));
    EXPECT_FALSE(Called("7/-1/103") || Called("7/0/13"));
    for (const char* call : {"6/0/13", "6/0/14", "6/9/5", "6/9/3", "6/0/8"}) EXPECT_TRUE(Called(call)) << call;
  });
}

TEST(Adapter, FailedInterfaceDoesNotStopTheOthers) {
  WithAdapter([](CPelux_Local_Q6& adapter) {
    g_installed.clear();
    g_answers.clear();
    g_installed[1] = {{5, L"1"}};
    g_installed[9] = {{1, L"1"}};
    g_installed[11] = {{2, L"1"}};
    g_installed[14] = {{21, L"1"}};
    g_failingInterfaces = {9};
    g_calls.clear();
    std::vector<CAvProduct> products;
    EXPECT_FALSE(Detect(adapter, products, 1));
    g_failingInterfaces.clear();
    EXPECT_EQ(AskedInterfaces(), (std::vector<int>{1, 9, 10, 11, 14}));
    std::vector<int> ids;
    for (const CAvProduct& p : products) ids.push_back(p.m_productId);
    EXPECT_EQ(ids, (std::vector<int>{5, 2, 21}));
  });
}

TEST(Adapter, ExclusionListStateAndMarks) {
  WithAdapter([](CPelux_Local_Q6& adapter) {
    g_installed.clear();
    g_answers.clear();
    g_installed[9] = {{1, L"5.0"}, {2, L"5.0"}};
    g_answers[1].names = {L"Protected Product"};
    WriteFile("/var/lists/valid", "{Vendor}{Protected}{5}\n");
    WriteFile("/var/lists/invalid", "{Vendor}{Protected}{5}\n{a}{b}\n");
    WriteFile("/var/lists/empty", "\n");
    ASSERT_EQ(mkfifo("/var/lists/fifo", 0666), 0);
    const struct {
      const char* path;
      ExclusionListState state;
      bool firstExcluded;
    } cases[] = {
        {"", ExclusionListState::kNotSet, false},
        {"/var/lists/valid", ExclusionListState::kApplied, true},
        {"/var/lists/invalid", ExclusionListState::kUnusable, false},
        {"/var/lists/empty", ExclusionListState::kUnusable, false},
        {"/var/lists/missing", ExclusionListState::kUnusable, false},
        {"/var/lists/fifo", ExclusionListState::kUnusable, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      g_sExcludedFilePath = c.path;
      ExclusionListState state = ExclusionListState::kApplied;
      std::vector<CAvProduct> products;
      EXPECT_TRUE(Detect(adapter, products, 1, &state));
      EXPECT_EQ(state, c.state);
      ASSERT_EQ(products.size(), 2u);  // detection stands whatever became of the list
      EXPECT_EQ(products[0].m_isExcluded, c.firstExcluded);
      EXPECT_FALSE(products[1].m_isExcluded);
      products.clear();
      EXPECT_TRUE(Detect(adapter, products, 1));  // the state is optional
    }
    g_sExcludedFilePath.clear();
  });
}

TEST(Adapter, SupportedProductTakesItsBundle) {
  WithAdapter([](CPelux_Local_Q6& adapter) {
    MakeAppBundle("/Applications/Sophos Anti-Virus.app", "com.sophos.sav.gui", "4.2",
                  "\t<key>CFBundleName</key>\n\t<string>Sophos Anti-Virus</string>\n");
    g_installed.clear();
    g_answers.clear();
    g_installed[9] = {{8001, L"4.2"}, {8001, L"6.1"}};
    g_answers[8001].folders.clear();
    std::vector<CAvProduct> products;
    EXPECT_TRUE(Detect(adapter, products, 1));
    ASSERT_EQ(products.size(), 2u);
    EXPECT_TRUE(products[0].m_isUninstallSupported);
    EXPECT_EQ(products[0].m_installDir, L"/Applications/Sophos Anti-Virus.app");
    EXPECT_EQ(products[0].m_productNames[0], L"Sophos Anti-Virus");
    EXPECT_FALSE(products[1].m_isUninstallSupported);
    EXPECT_EQ(products[1].m_productNames[0], L"Product");
  });
}

TEST(Adapter, UninstallAndHardwareIdentity) {
  WithAdapter([](CPelux_Local_Q6& adapter) {
    g_calls.clear();
    CAvProduct product;
    product.m_productId = 2;
    product.m_version = L"1.0";
    EXPECT_EQ(adapter.Uninstallproduct(product), -7);  // the framework's result, unchanged
    EXPECT_TRUE(Called("2/0/7"));

    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(adapter.GetHardwareIdentity(buffer, 4), 0);
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(adapter.GetHardwareIdentity(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "ABCDEF");
    char untouched[4] = "xyz";
    EXPECT_EQ(adapter.GetHardwareIdentity(untouched, 0), 0);
    EXPECT_STREQ(untouched, "xyz");
    g_hardwareRc = -6;
    EXPECT_EQ(adapter.GetHardwareIdentity(untouched, sizeof untouched), -6);
    EXPECT_STREQ(untouched, "xyz");
    g_hardwareRc = 0;
  });
}

}  // namespace
