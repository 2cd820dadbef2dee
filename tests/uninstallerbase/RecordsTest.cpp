// The uninstaller's records for hosts: the C layout of the product record, the result codes, the
// settings at load, the text copies and the detected-product record.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AvProduct.h"
#include "PurgonaRecords.h"

extern "C" const size_t* RecordsLayoutSeenFromC(void);

namespace {

// A host compiled by a C compiler declares the same record: the two compilers agree field by
// field, and on x86_64 the layout is the one hosts were built against.
TEST(ProductListRecord, HasTheSameLayoutInCAndCxx) {
  const size_t cxx[] = {offsetof(Product_list, Name),
                        offsetof(Product_list, Vendor),
                        offsetof(Product_list, DetectedVersion),
                        offsetof(Product_list, Id),
                        offsetof(Product_list, ProductType),
                        offsetof(Product_list, InstallDir),
                        offsetof(Product_list, IsExpired),
                        offsetof(Product_list, DaysSinceLastUpdate),
                        offsetof(Product_list, ExpirationDate),
                        offsetof(Product_list, IsRTPDisabled),
                        offsetof(Product_list, TobeExcluded),
                        offsetof(Product_list, UninstallSupported),
                        offsetof(Product_list, next),
                        sizeof(Product_list),
                        sizeof(bool)};
  const size_t expected[] = {0, 8, 16, 24, 28, 32, 40, 48, 56, 64, 72, 73, 80, 88, 1};
  const size_t* fromC = RecordsLayoutSeenFromC();
  for (size_t i = 0; i < sizeof cxx / sizeof cxx[0]; ++i) {
    EXPECT_EQ(cxx[i], fromC[i]) << "entry " << i;
    EXPECT_EQ(expected[i], cxx[i]) << "entry " << i;
  }
  EXPECT_EQ(4u, sizeof(Product_list::Id));
  EXPECT_EQ(4u, sizeof(Product_list::ProductType));
}

TEST(ReturnCodes, HaveTheirValues) {
  const struct {
    ReturnCode code;
    int value;
  } table[] = {{rcSucceeded, 0},          {rcPartialSucceeded, 1}, {rcFailed, 2},
               {rcIOError, 3},            {rcLogError, 4},         {rcElevationRequired, 6},
               {rcAdminRequired, 7},      {rcAlreadyRunning, 8},   {rcCommandLineError, 9},
               {rcExclusionListError, 10}, {rcNoMoreObj, 11},      {rcNullInput, 12},
               {rcNoInstance, 13},        {rcInvalidMode, 14},     {rcMemError, 15},
               {rcInternalError, 16},     {rcUnknownComponent, 18}, {rcProductNotFound, 21}};
  for (const auto& row : table) EXPECT_EQ(row.value, static_cast<int>(row.code));
  EXPECT_EQ(0, static_cast<int>(ptAllProducts));
  EXPECT_EQ(1, static_cast<int>(ptSecurityProducts));
  EXPECT_EQ(2, static_cast<int>(ptP2pProducts));
}

// Nothing in this program changes the settings: they read as the library loaded them.
TEST(UninstallerSettings, StartAsLoaded) {
  EXPECT_EQ("initial", res);
  EXPECT_TRUE(g_sUninstallScriptPath.empty());
  EXPECT_TRUE(g_sExcludedFilePath.empty());
  EXPECT_FALSE(g_bPrintProgressFlag);
}

TEST(CharCopies, AreNulTerminatedCopiesReleasedOnce) {
  char* copy = nullptr;
  CreateCharPt(&copy, "abc");
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(0, std::memcmp(copy, "abc", 4));  // three characters and the NUL

  // A text holding a NUL is copied whole, up to its own terminating NUL.
  char* withNul = nullptr;
  CreateCharPt(&withNul, std::string("a\0b", 3));
  ASSERT_NE(nullptr, withNul);
  EXPECT_EQ(0, std::memcmp(withNul, "a\0b", 4));
  DestroyPt(&withNul);

  DestroyPt(&copy);
  EXPECT_EQ(nullptr, copy);
  DestroyPt(&copy);  // already released: nothing happens
  DestroyPt(nullptr);

  char* empty = nullptr;
  CreateCharPt(&empty, "");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ('\0', empty[0]);
  DestroyPt(&empty);

  wchar_t* wide = nullptr;
  CreateCharPt(&wide, L"wide \u00e9", 7);
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(0, std::wcscmp(wide, L"wide \u00e9"));
  std::free(wide);
}

TEST(AvProductRecord, StartsEmptyAndCopiesWhole) {
  const CAvProduct fresh;
  EXPECT_TRUE(fresh.m_vendorNames.empty());
  EXPECT_TRUE(fresh.m_productNames.empty());
  EXPECT_EQ(0, fresh.m_productId);
  EXPECT_EQ(0, fresh.m_securityInterfaceId);
  EXPECT_FALSE(fresh.m_isExcluded);
  EXPECT_FALSE(fresh.m_isUninstallSupported);
  for (const std::wstring* text : {&fresh.m_version, &fresh.m_installDir, &fresh.m_isExpired,
                                   &fresh.m_expirationDate, &fresh.m_isRTPDisabled,
                                   &fresh.m_daysSinceLastUpdate})
    EXPECT_TRUE(text->empty());

  std::vector<CAvProduct> list;
  {
    CAvProduct source;
    source.m_vendorNames = {L"Symantec Corporation", L"Symantec"};
    source.m_productNames = {L"Norton AntiVirus 11"};
    source.m_productId = 6006;
    source.m_securityInterfaceId = 9;
    source.m_isUninstallSupported = true;
    source.m_version = L"11.0.2";
    source.m_installDir = L"/Applications/Norton AntiVirus.app";
    source.m_expirationDate = L"7/4/2013";
    list.push_back(source);
  }  // the source is gone; the copy keeps everything
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ((std::vector<std::wstring>{L"Symantec Corporation", L"Symantec"}),
            list[0].m_vendorNames);
  EXPECT_EQ(L"Norton AntiVirus 11", list[0].m_productNames.at(0));
  EXPECT_EQ(6006, list[0].m_productId);
  EXPECT_EQ(9, list[0].m_securityInterfaceId);
  EXPECT_TRUE(list[0].m_isUninstallSupported);
  EXPECT_EQ(L"11.0.2", list[0].m_version);
  EXPECT_EQ(L"/Applications/Norton AntiVirus.app", list[0].m_installDir);
  EXPECT_EQ(L"7/4/2013", list[0].m_expirationDate);

  CAvProduct assigned;
  assigned = list[0];
  list.clear();
  EXPECT_EQ(L"Symantec", assigned.m_vendorNames.at(1));
  EXPECT_EQ(L"11.0.2", assigned.m_version);
}

}  // namespace
