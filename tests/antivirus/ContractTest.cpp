// The helpers of the shared implementation contract.
#include <gtest/gtest.h>

#include "AntivirusImpl.h"

using Pelux::antivirus::IsPlainPathPiece;
using Pelux::antivirus::SplitList;

TEST(AntivirusContract, ListsDropEmptyItems) {
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c d"}), SplitList(L"|a||b|c d|"));
  EXPECT_TRUE(SplitList(L"").empty());
  EXPECT_TRUE(SplitList(L"||").empty());
}

TEST(AntivirusContract, PlainPathPieces) {
  for (const wchar_t* piece : {L"Definitions", L"8.1.655.0", L"..a", L"a..", L"with blank"})
    EXPECT_TRUE(IsPlainPathPiece(piece)) << piece;
  for (const wchar_t* piece : {L"", L".", L"..", L"a/b", L"/", L"../x", L"x/.."})
    EXPECT_FALSE(IsPlainPathPiece(piece)) << piece;
}
