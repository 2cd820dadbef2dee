// The mask's time over each hostile unit repeated grows no faster than its text and stays near
// ordinary text's: the bounds of MaskLinearity.h, in processor time of the test's thread.
#include <string>

#include <gtest/gtest.h>

#include "MaskHostileUnits.h"
#include "MaskLinearity.h"

namespace {

TEST(DiagnoseMaskLinearity, HostileUnitsTakeLinearTime) {
  for (const char* unit : maskunits::kHostileUnits) {
    const std::string bytes = unit;
    SCOPED_TRACE("unit \"" + bytes + "\"");
    EXPECT_EQ(maskunits::NonLinearFinding(std::wstring(bytes.begin(), bytes.end())), "");
  }
}

}  // namespace
