#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SoftwareVersion.h"

namespace {

using Pelux::CSoftwareVersion;
using Pelux::CSoftwareVersionRange;
using Components = std::vector<uint32_t>;

TEST(SoftwareVersion, ParsingKeepsTextAndSplitsDigitsAndLetters) {
  const std::pair<const wchar_t*, Components> cases[] = {
      {L"10.6.8", {10, 6, 8}},
      {L"2.0b3", {2, 0, 2, 3}},
      {L"5.1 Build 123", {5, 1, 2, 21, 9, 12, 4, 123}},
      {L"beta2", {2, 5, 20, 1, 2}},
      {L"1..2", {1, 2}},
      {L"Z-a_(7)", {26, 1, 7}},
      {L"4.\u00e92", {4, 2}},  // a non-ASCII letter only separates
      {L"0", {0}},
      {L"", {}},
      {L"...", {}},
  };
  for (const auto& c : cases) {
    CSoftwareVersion fromString{std::wstring(c.first)};
    CSoftwareVersion fromPointer(c.first);
    EXPECT_EQ(c.second, fromString.toUI32Vec()) << c.first;
    EXPECT_EQ(c.second, fromPointer.toUI32Vec()) << c.first;
    EXPECT_EQ(std::wstring(c.first), fromString.toCharStr());
    EXPECT_EQ(!c.second.empty(), fromString.IsValid()) << c.first;
  }
  CSoftwareVersion fromNull(static_cast<const wchar_t*>(nullptr));
  EXPECT_FALSE(fromNull.IsValid());
  EXPECT_EQ(L"", fromNull.toCharStr());
}

TEST(SoftwareVersion, AssignmentForms) {
  CSoftwareVersion version(L"9.9");
  version = Components{3, 1};
  EXPECT_EQ(L"3.1", version.toCharStr());
  version = Components{4294967295u, 0};
  EXPECT_EQ(L"-1.0", version.toCharStr());
  version = Components{};
  EXPECT_EQ(L"", version.toCharStr());
  EXPECT_FALSE(version.IsValid());

  version = L"3.01";  // the text of a parsed version is never rebuilt
  EXPECT_EQ(L"3.01", version.toCharStr());
  EXPECT_EQ((Components{3, 1}), version.toUI32Vec());
  version = std::wstring(L"7");
  EXPECT_EQ((Components{7}), version.toUI32Vec());

  CSoftwareVersion copy(version);
  CSoftwareVersion assigned;
  assigned = version;
  EXPECT_EQ(L"7", copy.toCharStr());
  EXPECT_EQ(L"7", assigned.toCharStr());
  EXPECT_EQ(version.toUI32Vec(), assigned.toUI32Vec());
}

TEST(SoftwareVersion, Comparison) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int order;  // -1 a < b, 0 equal, 1 a > b
  };
  const Case cases[] = {
      {L"", L"0", 0},         {L"", L"", 0},           {L"0", L"0.0", 0},
      {L"1.2", L"1.2.0", 0},  {L"1.2", L"1.2.0.0", 0}, {L"1.2", L"1.2.1", -1},
      {L"2.0b3", L"2.0c1", -1}, {L"2.0b3", L"2.0", 1}, {L"1.70000", L"1.4464", 0},
      {L"1.65536", L"1.0", 0}, {L"1.65536", L"1", 0},  {L"10.6.8", L"10.10", -1},
      {L"3", L"2.99.99", 1},
  };
  for (const auto& c : cases) {
    CSoftwareVersion a(c.a), b(c.b);
    SCOPED_TRACE(std::string("a=") + std::string(c.a, c.a + wcslen(c.a)) + " b=" +
                 std::string(c.b, c.b + wcslen(c.b)));
    EXPECT_EQ(c.order == 0, a == b);
    EXPECT_EQ(c.order != 0, a != b);
    EXPECT_EQ(c.order < 0, a < b);
    EXPECT_EQ(c.order <= 0, a <= b);
    EXPECT_EQ(c.order > 0, a > b);
    EXPECT_EQ(c.order >= 0, a >= b);
    EXPECT_EQ(c.order > 0, b < a);
  }
}

TEST(SoftwareVersionRange, ContainmentAndValidity) {
  CSoftwareVersionRange range(CSoftwareVersion(L"1.0"), CSoftwareVersion(L"2.0"));
  EXPECT_TRUE(range.IsValid());
  for (const wchar_t* inside : {L"1.0", L"1", L"1.5", L"2.0", L"2.0.0"})
    EXPECT_TRUE(range.IsContaining(CSoftwareVersion(inside))) << inside;
  for (const wchar_t* outside : {L"0.9", L"2.0.1", L"2.1", L""})
    EXPECT_FALSE(range.IsContaining(CSoftwareVersion(outside))) << outside;

  EXPECT_TRUE(range.IsContaining(CSoftwareVersionRange(L"1.2", L"2")));
  EXPECT_TRUE(range.IsContaining(range));
  EXPECT_FALSE(range.IsContaining(CSoftwareVersionRange(L"0.5", L"1.5")));
  EXPECT_FALSE(range.IsContaining(CSoftwareVersionRange(L"1.5", L"2.0.1")));

  CSoftwareVersionRange reversed;
  reversed.Set(L"2.0", L"1.0");
  EXPECT_FALSE(reversed.IsValid());
  for (const wchar_t* any : {L"0.5", L"1.0", L"1.5", L"2.0", L"3"})
    EXPECT_FALSE(reversed.IsContaining(CSoftwareVersion(any))) << any;
  EXPECT_FALSE(CSoftwareVersionRange().IsValid());
  EXPECT_FALSE(CSoftwareVersionRange(L"", L"1").IsValid());

  CSoftwareVersionRange copy(range), assigned;
  assigned = range;
  EXPECT_TRUE(copy == range);
  EXPECT_TRUE(assigned == range);
  EXPECT_TRUE(CSoftwareVersionRange(L"1.0.0", L"2") == range);
  EXPECT_TRUE(reversed != range);
}

}  // namespace
