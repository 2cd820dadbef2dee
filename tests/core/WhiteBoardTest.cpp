#include <gtest/gtest.h>

#include <unistd.h>

#include "CoreTestSupport.h"
#include "WhiteBoard.h"

namespace {

class PropertyStore : public ::testing::Test {
 protected:
  void SetUp() override { WhiteBoard::DeleteInstances(); }
  void TearDown() override { WhiteBoard::DeleteInstances(); }
};

TEST_F(PropertyStore, CoreAndGeneralInstancesAreSeparate) {
  WhiteBoard::getCoreInstance()->setProperty(0, L"0", L"Impl Base Folder", L"/data/");
  EXPECT_EQ(L"/data/", WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Impl Base Folder"));
  EXPECT_EQ(L"", WhiteBoard::getInstance()->getProperty(0, L"0", L"Impl Base Folder"));
  EXPECT_EQ(WhiteBoard::getInstance(), WhiteBoard::getInstance());
  EXPECT_NE(WhiteBoard::getInstance(), WhiteBoard::getCoreInstance());

  WhiteBoard::getCoreInstance()->setProperty(0, L"0", L"Impl Base Folder", L"/other/");
  EXPECT_EQ(L"/other/", WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Impl Base Folder"));

  WhiteBoard::DeleteInstances();
  EXPECT_EQ(L"", WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Impl Base Folder"));
}

TEST_F(PropertyStore, KeysAndFoundFlag) {
  EXPECT_EQ(L"0|0|Impl Base Folder", WhiteBoard::makeName(0, L"0", L"Impl Base Folder"));
  EXPECT_EQ(L"7|x", WhiteBoard::makeName(7, L"x", L""));
  EXPECT_EQ(L"-3|s|n", WhiteBoard::makeName(-3, L"s", L"n"));

  WhiteBoard* board = WhiteBoard::getInstance();
  bool found = true;
  EXPECT_EQ(L"", board->getProperty(1, L"s", L"n", found));
  EXPECT_FALSE(found);
  board->setProperty(1, L"s", L"n", L"");
  EXPECT_EQ(L"", board->getProperty(1, L"s", L"n", found));
  EXPECT_TRUE(found);
  EXPECT_TRUE(board->deleteProperty(1, L"s", L"n"));
  EXPECT_FALSE(board->deleteProperty(1, L"s", L"n"));
}

TEST_F(PropertyStore, ListingAndDeletingASection) {
  WhiteBoard* board = WhiteBoard::getInstance();
  board->setProperty(5, L"s", L"", L"unnamed");  // key 5|s
  EXPECT_EQ(L"unnamed", board->getProperty(5, L"s", L""));
  EXPECT_TRUE(board->getVectorOfProperties(5, L"s").empty());

  board->setProperty(5, L"s", L"b", L"2");
  board->setProperty(5, L"s", L"a", L"1");
  board->setProperty(5, L"s", L"a|x", L"3");
  board->setProperty(5, L"t", L"c", L"4");
  board->setProperty(55, L"s", L"d", L"5");
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), board->getVectorOfProperties(5, L"s"));

  EXPECT_TRUE(board->deleteProperty(5, L"s"));
  EXPECT_FALSE(board->deleteProperty(5, L"s"));
  EXPECT_EQ(L"", board->getProperty(5, L"s", L"a"));
  EXPECT_EQ(L"3", board->getProperty(5, L"s", L"a|x"));
  EXPECT_EQ(L"4", board->getProperty(5, L"t", L"c"));
  EXPECT_EQ(L"unnamed", board->getProperty(5, L"s", L""));
}

TEST_F(PropertyStore, ParsingKeys) {
  std::wstring out = L"kept";
  EXPECT_TRUE(WhiteBoard::parseFullName(L"5|s|a", out));
  EXPECT_EQ(L"5|s", out);
  EXPECT_TRUE(WhiteBoard::parseLastField(L"5|s|a", out));
  EXPECT_EQ(L"a", out);
  EXPECT_TRUE(WhiteBoard::parseLastField(L"5|", out));
  EXPECT_EQ(L"", out);

  out = L"kept";
  EXPECT_FALSE(WhiteBoard::parseLastField(L"plain", out));
  EXPECT_EQ(L"kept", out);
  EXPECT_FALSE(WhiteBoard::parseFullName(L"plain", out));
  EXPECT_EQ(L"", out);
}

TEST_F(PropertyStore, FreeFunctions) {
  std::wstring value = L"old";
  EXPECT_EQ(-1, WhiteBoardGetProperty(3, L"s", L"missing", value));
  EXPECT_EQ(L"", value);
  EXPECT_EQ(0, WhiteBoardSetProperty(3, L"s", L"empty", L""));
  EXPECT_EQ(0, WhiteBoardGetProperty(3, L"s", L"empty", value));
  EXPECT_EQ(0, WhiteBoardSetProperty(3, L"s", L"n", L"v"));
  EXPECT_EQ(0, WhiteBoardGetProperty(3, L"s", L"n", value));
  EXPECT_EQ(L"v", value);

  EXPECT_EQ(0, WhiteBoardSetProperty(std::wstring(L"one"), std::wstring(L"two"), L"n", L"pv"));
  EXPECT_EQ(L"pv", WhiteBoard::getInstance()->getProperty(static_cast<int>(getpid()),
                                                          L"one__two", L"n"));
  EXPECT_EQ(0, WhiteBoardGetProperty(std::wstring(L"one"), std::wstring(L"two"), L"n", value));
  EXPECT_EQ(L"pv", value);
  EXPECT_EQ(-1, WhiteBoardGetProperty(std::wstring(L"one"), std::wstring(L"three"), L"n", value));
}

}  // namespace
