// The mask's work over each hostile unit repeated grows no faster than its text and stays near
// ordinary text's: the bounds of MaskLinearity.h, in characters the mask counts as examined.
#include <string>

#include <gtest/gtest.h>

#include "MaskHostileUnits.h"
#include "MaskLinearity.h"

namespace {

TEST(DiagnoseMaskLinearity, HostileUnitsTakeLinearWork) {
  for (const char* unit : maskunits::kHostileUnits) {
    const std::string bytes = unit;
    SCOPED_TRACE("unit \"" + bytes + "\"");
    EXPECT_EQ(maskunits::NonLinearFinding(std::wstring(bytes.begin(), bytes.end())), "");
  }
}

// The count itself: a reader's look to a line's end is work, and a longer text is more of it, so
// that a rescan from every place of a line shows in the count.
TEST(DiagnoseMaskLinearity, WorkGrowsWithTheText) {
  const unsigned long long small = maskunits::MaskWorkOf(maskunits::OrdinaryText(maskunits::kSmall));
  const unsigned long long large = maskunits::MaskWorkOf(maskunits::OrdinaryText(maskunits::kLarge));
  EXPECT_GE(small, maskunits::kSmall);
  EXPECT_GT(large, 3 * small);
  EXPECT_LT(large, 5 * small);
}

}  // namespace
