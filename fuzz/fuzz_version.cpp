// Versions: the input is two version texts on two lines, parsed, compared and used as a range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = fuzzsupport::Fields(data, size, 2);
  const std::wstring first = fuzzsupport::WideText(fields[0]);
  const std::wstring second = fuzzsupport::WideText(fields[1]);
  CSoftwareVersion a(first);
  CSoftwareVersion b(second.c_str());
  // The comparisons must agree with one another.
  const bool less = a < b, equal = a == b, greater = a > b;
  if (less + equal + greater != 1 || (a <= b) != (less || equal) || (a >= b) != (greater || equal) ||
      (a != b) == equal || (b < a) != greater) {
    std::fprintf(stderr, "Version comparisons disagree\n");
    std::abort();
  }
  CSoftwareVersion copy(a.toUI32Vec());
  if (!(copy == a)) {
    std::fprintf(stderr, "A version rebuilt from its components differs\n");
    std::abort();
  }
  CSoftwareVersionRange range(a, b);
  range.IsValid();
  range.IsContaining(a);
  range.IsContaining(CSoftwareVersionRange(b, a));
  std::wstring version;
  CStringUtils::GetVersionFromString(first, version);
  fuzzsupport::EndInput();
  return 0;
}
