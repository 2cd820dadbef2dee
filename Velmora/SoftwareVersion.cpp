// Product versions and version ranges.

#include "SoftwareVersion.h"

#include <algorithm>

#include "StringUtils.h"

namespace Pelux {

namespace {

bool isAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool isAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Components are compared on their low 16 bits only.
uint32_t comparable(const std::vector<uint32_t>& components, size_t index) {
  return index < components.size() ? (components[index] & 0xFFFFu) : 0u;
}

}  // namespace

// ---- CSoftwareVersion ----

CSoftwareVersion::CSoftwareVersion() {}

CSoftwareVersion::CSoftwareVersion(const CSoftwareVersion& other)
    : components(other.components), text(other.text) {}

CSoftwareVersion::CSoftwareVersion(const std::vector<uint32_t>& values) { *this = values; }

CSoftwareVersion::CSoftwareVersion(const std::wstring& value) { *this = value; }

CSoftwareVersion::CSoftwareVersion(const wchar_t* value) { *this = value; }

CSoftwareVersion::~CSoftwareVersion() {}

CSoftwareVersion& CSoftwareVersion::operator=(const CSoftwareVersion& other) {
  if (this != &other) {
    components = other.components;
    text = other.text;
  }
  return *this;
}

CSoftwareVersion& CSoftwareVersion::operator=(const wchar_t* value) {
  return *this = std::wstring(value != nullptr ? value : L"");
}

CSoftwareVersion& CSoftwareVersion::operator=(const std::wstring& value) {
  std::vector<uint32_t> parsed;
  size_t i = 0;
  while (i < value.size()) {
    wchar_t c = value[i];
    if (isAsciiLetter(c)) {
      parsed.push_back(static_cast<uint32_t>((c | 0x20) - L'a' + 1));
      ++i;
    } else if (isAsciiDigit(c)) {
      size_t end = i;
      while (end < value.size() && isAsciiDigit(value[end])) ++end;
      parsed.push_back(static_cast<uint32_t>(CStringUtils::StrToI32(value.substr(i, end - i))));
      i = end;
    } else {
      ++i;  // any other character only separates
    }
  }
  components.swap(parsed);
  text = value;
  return *this;
}

CSoftwareVersion& CSoftwareVersion::operator=(const std::vector<uint32_t>& values) {
  std::wstring built;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) built += L'.';
    built += std::to_wstring(static_cast<int32_t>(values[i]));
  }
  components = values;
  text = built;
  return *this;
}

std::wstring CSoftwareVersion::toCharStr() const { return text; }

std::vector<uint32_t> CSoftwareVersion::toUI32Vec() const { return components; }

bool CSoftwareVersion::IsValid() const { return !components.empty(); }

int CSoftwareVersion::compare(const CSoftwareVersion& other) const {
  const size_t n = std::max(components.size(), other.components.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t mine = comparable(components, i);
    uint32_t theirs = comparable(other.components, i);
    if (mine != theirs) return mine < theirs ? -1 : 1;
  }
  return 0;
}

bool CSoftwareVersion::operator==(const CSoftwareVersion& other) const {
  return compare(other) == 0;
}

bool CSoftwareVersion::operator!=(const CSoftwareVersion& other) const {
  return !(*this == other);
}

bool CSoftwareVersion::operator<(const CSoftwareVersion& other) const {
  return compare(other) < 0;
}

bool CSoftwareVersion::operator<=(const CSoftwareVersion& other) const {
  return *this < other || *this == other;
}

bool CSoftwareVersion::operator>(const CSoftwareVersion& other) const {
  return !(*this <= other);
}

bool CSoftwareVersion::operator>=(const CSoftwareVersion& other) const {
  return !(*this < other);
}

// ---- CSoftwareVersionRange ----

CSoftwareVersionRange::CSoftwareVersionRange() {}

CSoftwareVersionRange::CSoftwareVersionRange(const CSoftwareVersionRange& other)
    : low(other.low), high(other.high) {}

CSoftwareVersionRange::CSoftwareVersionRange(const CSoftwareVersion& lower,
                                             const CSoftwareVersion& upper)
    : low(lower), high(upper) {}

CSoftwareVersionRange::~CSoftwareVersionRange() {}

void CSoftwareVersionRange::Set(const CSoftwareVersion& lower, const CSoftwareVersion& upper) {
  low = lower;
  high = upper;
}

CSoftwareVersionRange& CSoftwareVersionRange::operator=(const CSoftwareVersionRange& other) {
  low = other.low;
  high = other.high;
  return *this;
}

bool CSoftwareVersionRange::operator==(const CSoftwareVersionRange& other) const {
  return low == other.low && high == other.high;
}

bool CSoftwareVersionRange::operator!=(const CSoftwareVersionRange& other) const {
  return !(*this == other);
}

bool CSoftwareVersionRange::IsValid() const {
  return low.IsValid() && high.IsValid() && low <= high;
}

bool CSoftwareVersionRange::IsContaining(const CSoftwareVersion& version) const {
  return low <= version && !(high < version);
}

bool CSoftwareVersionRange::IsContaining(const CSoftwareVersionRange& other) const {
  return low <= other.low && !(high < other.high);
}

}  // namespace Pelux
